/*
 * A plain value record that describes one shape by flags, texts, points and numeric measures that
 * start at -1.
 */
#pragma once
// The result-table record of one measurement shape.

#include <QPointF>
#include <QString>

struct ZvShapeInfo {
    int index = -1;
    int type = 0;
    QString name;
    bool visible = true;
    bool locked = false;
    QString text;
    QPointF centre, first, second;
    QString sizeText;
    double angle = -1, diameter = -1, perimeter = -1, area = -1, distance = -1, height = -1;
};
