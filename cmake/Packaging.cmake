# The Debian package (cpack -G DEB in the build folder): the program and the POS simulator in
# bin/, the desktop entry and its icon, the documentation. Included from the top-level
# CMakeLists.txt after the targets are defined.
#
# The package holds what the build folder holds: `install` and cpack do not build first, so
# packaging never starts a build of its own (build with tools/setup.sh or cmake --build).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

include(GNUInstallDirs)

set(KDS_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${KDS_PACKAGING_DIR}/kds.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KDS_PACKAGING_DIR}/kds.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The README's links are relative to the repository: what it links goes where it looks.
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${KDS_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# A package with a revision (1.0.0-1) carries its Debian changelog, compressed reproducibly.
set(KDS_DEBIAN_VERSION ${PROJECT_VERSION}-${KDS_BUILD_NUMBER})
configure_file(${KDS_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/changelog.Debian @ONLY)
execute_process(COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/changelog.Debian
                OUTPUT_FILE ${CMAKE_BINARY_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${CMAKE_BINARY_DIR}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/docs/pos-protocol.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screenshots/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs/screenshots FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/pos-sim/samples/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/pos-sim-samples FILES_MATCHING PATTERN "*.json")

# The QML modules the screens import are loaded at run time, so dpkg-shlibdeps cannot see
# them: each "import X.Y" of src/qml becomes a dependency on the Debian package qml6-module-x-y
# (the modules of Qt Quick Controls all come with qml6-module-qtquick-controls). The modules
# those load in turn and the plugins (SQLite driver, SVG images, platforms) are listed as well.
set(KDS_RUNTIME_PACKAGES
    qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtqml-models
    qml6-module-qtquick qml6-module-qtquick-templates qml6-module-qtquick-controls
    qml6-module-qtquick-window
    libqt6sql6-sqlite libqt6svg6 qt6-qpa-plugins)
foreach(qml_file IN LISTS KDS_QML_PATHS)
    file(STRINGS ${qml_file} qml_imports REGEX "^import[ \t]+[A-Za-z]")
    foreach(qml_import IN LISTS qml_imports)
        string(REGEX REPLACE "^import[ \t]+([A-Za-z0-9_.]+).*$" "\\1" qml_module "${qml_import}")
        if(qml_module STREQUAL "Kds")
            continue() # the program's own module, built in
        endif()
        string(REGEX REPLACE "^QtQuick\\.Controls\\..*$" "QtQuick.Controls" qml_module
               "${qml_module}")
        string(TOLOWER "${qml_module}" qml_module)
        string(REPLACE "." "-" qml_module "${qml_module}")
        list(APPEND KDS_RUNTIME_PACKAGES qml6-module-${qml_module})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES KDS_RUNTIME_PACKAGES)
list(SORT KDS_RUNTIME_PACKAGES)
string(REPLACE ";" ", " KDS_RUNTIME_DEPENDS "${KDS_RUNTIME_PACKAGES}")

set(CPACK_PACKAGE_NAME kds)
set(CPACK_PACKAGE_VENDOR "kds")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Kitchen display for restaurants, fed by POS terminals")
# Lines of the package description, each short enough for package tools to show unwrapped.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A full-screen kitchen display. POS terminals on the local network post\n"
    "their orders to its HTTP server. The display splits every order into the\n"
    "kitchen stations that cook it, lets the cooks move each product and station\n"
    "from new to in progress to ready with a cooking countdown, alerts the\n"
    "kitchen, and posts every status change back to the POS terminals.\n"
    "Includes kds-pos-sim, a POS simulator for trying out and testing a display.")
set(CPACK_PACKAGE_CONTACT "kds maintainers <maintainers@kds.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_RELEASE ${KDS_BUILD_NUMBER})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${KDS_RUNTIME_DEPENDS}")

include(CPack)

# The package builds (not installs) as one of the tests, into a folder of its own.
if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
    add_test(NAME package_builds
             COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${CMAKE_BINARY_DIR}/package-test
                     --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
    set_tests_properties(package_builds PROPERTIES TIMEOUT 900)
    # What the package installs: the copyright file, and every file the README links.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    add_test(NAME package_documents
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/package/check_documents.py
                     ${CMAKE_BINARY_DIR} ${CMAKE_INSTALL_DOCDIR})
endif()
