#pragma once
// Length units, shape-type names and colours, measurement-table columns and
// the field helpers of the CSV export.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>

// Length units: 0 px, 1 nm, 2 um, 3 mm, 4 cm, 5 m, 6 inch; others act as 0.
constexpr int kUnitCount = 7;
QString unitName(int unit);
// Length of one pixel in the unit for a resolution r in pixels per metre.
double pixelsPerMeter(double r, int unit);

QString shapeNamePrefix(int type);
QString shapeTypeName(int type);
QString shapeFullTypeName(int type);
QColor defaultShapeColour(int type);

QStringList measureValueTitles(bool translated);
QStringList measureColumnTitles(bool translated);
QStringList csvHeaderTitles(bool translated);
// Kind of cell the result table builds for a translated column title.
int measureColumnKind(const QString& title);

QString csvNumberField(double value);
QString csvPointField(const QPointF& point);
QString nonNullText(const QString& text);
