#pragma once
// The result record of one measurement shape: what the result table, the
// property dialog and the CSV export read. Lengths are in the unit in force,
// areas in its square; -1 scaled the same way marks a measure that does not apply.

#include <QColor>
#include <QPointF>
#include <QString>

#include <cstdint>

struct ZvShapeInfo {
    int32_t index = 0; // row of the shape in its manager's list
    int32_t type = 0;
    QString name;
    bool visible = false;
    bool locked = false;
    int32_t penWidth = 0;
    int32_t penStyle = 0;
    QColor penColor;
    uint32_t labelItems = 0;
    uint32_t shownLabelItems = 0;
    QString text;
    QPointF center, firstPoint, secondPoint;
    QString sizeText;
    double angle = 0, diameter = 0, perimeter = 0, area = 0, distance = 0, height = 0;
};

// Equal as the result table and the property dialog compare records: every
// field but the row index; measures within 1e-6, points within a relative 1e-12.
bool sameShapeInfo(const ZvShapeInfo& a, const ZvShapeInfo& b);

// An edited point of a record (in the unit in force) kept inside the image
// being measured.
QPointF clampInfoPointToImage(const QPointF& p);
