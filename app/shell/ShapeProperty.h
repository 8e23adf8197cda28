#pragma once
// The default pen of one measurement shape type.

#include <QColor>
#include <QString>

struct ShapeProperty {
    int index = 0;
    int type = 0;
    QString name;
    bool visible = true;
    bool locked = false;
    int width = 0;
    int style = 0;
    QColor colour;
};
