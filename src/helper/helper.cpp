#include "helper.h"

Helper *Helper::instance()
{
    static Helper helper;
    return &helper;
}

Helper::Helper(QObject *parent) : QObject(parent) { }
