/*
 * Checks the sizes TrackSizes derives from a window size. The member heights are worked out on the
 * first usable call and then kept by the object, while collapsedWidth and heightFor are static and
 * calculate afresh. Call order therefore matters inside a test, and each one starts with its own
 * object.
 */
#include "helper/track_sizes.h"

#include <QtTest>

#include <limits>

class tst_TrackSizes : public QObject
{
    Q_OBJECT
private slots:
    void heightsAreFixedByTheFirstCall();
    void windowWithoutSizeIsNotStored();
    void collapsedWidthFollowsTheWindow();
    void heightForIsNotStored();
};

void tst_TrackSizes::heightsAreFixedByTheFirstCall()
{
    // 1080 / 6 gives 180 and 1080 / 24 gives 45.
    TrackSizes sizes;
    QCOMPARE(sizes.expandedHeight(1080), 180.0);
    QCOMPARE(sizes.collapsedHeight(1080), 45.0);
    // A later window size does not change them for the rest of the run.
    QCOMPARE(sizes.expandedHeight(720), 180.0);
    QCOMPARE(sizes.collapsedHeight(720), 45.0);

    // Each height is fixed by its own first call, so 720 / 24 and 1080 / 6 hold side by side.
    TrackSizes other;
    QCOMPARE(other.collapsedHeight(720), 30.0);
    QCOMPARE(other.expandedHeight(1080), 180.0);
}

void tst_TrackSizes::windowWithoutSizeIsNotStored()
{
    TrackSizes sizes;
    // Zero and NaN yield 0 and leave the height open for 800.
    QCOMPARE(sizes.expandedHeight(0), 0.0);
    QCOMPARE(sizes.collapsedHeight(std::numeric_limits<double>::quiet_NaN()), 0.0);
    QCOMPARE(sizes.expandedHeight(800), 800.0 / 6);
    QCOMPARE(sizes.collapsedHeight(800), 800.0 / 24);
}

void tst_TrackSizes::collapsedWidthFollowsTheWindow()
{
    // 1920 / 64 is 30.
    QCOMPARE(TrackSizes::collapsedWidth(1920), 30.0);
    QCOMPARE(TrackSizes::collapsedWidth(1280), 20.0);
}

void tst_TrackSizes::heightForIsNotStored()
{
    QCOMPARE(TrackSizes::heightFor(1080, true), 180.0);
    QCOMPARE(TrackSizes::heightFor(1080, false), 45.0);
    QCOMPARE(TrackSizes::heightFor(720, false), 30.0);
    // Asking for a height in force does not fix the stored ones.
    TrackSizes sizes;
    TrackSizes::heightFor(600, true);
    QCOMPARE(sizes.expandedHeight(1200), 200.0);
}

QTEST_GUILESS_MAIN(tst_TrackSizes)
#include "tst_track_sizes.moc"
