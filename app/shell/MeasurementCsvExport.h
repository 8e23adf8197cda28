#pragma once
// The CSV export of the measurement results: a header of 13 titles and one
// line per visible shape, fields separated by "," and quoted as RFC 4180
// asks when they hold a separator, a quote or a line break.

#include "app/measure/shapes/ZvShapeInfo.h"

#include <QList>
#include <QString>

// A text as one CSV field: unchanged, or between quotes with its quotes doubled.
QString csvTextField(const QString& text);

// The 13 fields of one shape: type, name, text, centre, first and second
// point, diameter, perimeter, area, length, angle, distance, width. Numbers
// (the size field's lengths too) have two decimals and "." as decimal point;
// a measure that does not apply (negative) and a point at (0, 0) give empty
// fields.
QString csvRowForShape(const ZvShapeInfo& info);

// The header, its value titles followed by their unit in parentheses (unit:
// the unit in force, 0 pixels), and the rows of the visible shapes, each
// line ended by "\n".
QString measurementCsv(const QList<ZvShapeInfo>& rows, int unit);

// Replaces the file with the text in UTF-8; false when it could not be
// written whole (an older file then stays as it was).
bool writeTextFile(const QString& path, const QString& text);
