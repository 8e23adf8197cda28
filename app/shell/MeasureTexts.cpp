/*
 * Turns unit, shape type and column numbers into the texts and colours that the result table and
 * the CSV export use. Shape names come from fixed tables indexed by type, with a range check, and
 * translated texts are looked up by id in the UI strings. The title lists build on one another:
 * the table columns and the CSV header take in the same block of value titles, so a change of its
 * order affects both. measureColumnKind goes the opposite way, from a translated title back to a
 * cell kind.
 */
#include "app/shell/MeasureTexts.h"

#include "app/shell/UiStrings.h"

#include <cmath>

namespace {

const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

QString pick(const char* const* table, int count, int index)
{
    // A null entry counts as no text, like an index out of range; type 24 relies on this in the
    // prefix table.
    if (index < 0 || index >= count || !table[index])
        return {};
    return QString::fromLatin1(table[index]);
}

QString pickUi(const char* const* table, int count, int index)
{
    if (index < 0 || index >= count || !table[index])
        return {};
    return ui(table[index]);
}

} // namespace

QString unitName(int unit)
{
    switch (unit) {
    case 1: return QStringLiteral("nm");
    case 2: return ui("ids_abbrum");
    case 3: return QStringLiteral("mm");
    case 4: return QStringLiteral("cm");
    case 5: return QStringLiteral("m");
    case 6: return QStringLiteral("inch");
    default: return QStringLiteral("px");
    }
}

double pixelsPerMeter(double r, int unit)
{
    // r is scaled to pixels per unit and then inverted: at 1,000,000 a pixel is 1 um or 0.001 mm
    // long. r has to be nonzero for units 1 to 6; the default does not use it.
    switch (unit) {
    case 1: return 1.0 / (r / 1e9);
    case 2: return 1.0 / (r / 1000000.0);
    case 3: return 1.0 / (r / 1000.0);
    case 4: return 1.0 / (r / 100.0);
    case 5: return 1.0 / r;
    case 6: return 1.0 / (r * 0.0254);
    default: return 1.0;
    }
}

QString shapeNamePrefix(int type)
{
    static const char* const t[] = {"R", "E", "Py", "L", "L", "L", "Ao", "Pt", "A", "A", "P", "P", "V", "V",
                                    "C", "C", "C", "Cv", "An", "Tc", "Tc", "Ar", "T", "S", nullptr, "L", "L"};
    return pick(t, 27, type);
}

QString shapeTypeName(int type)
{
    static const char* const t[] = {
        "ids_rect", "ids_ellipse", "ids_polygon", "ids_line", "ids_line", "ids_line", "ids_arrow",
        "ids_point", "ids_angle", "ids_angle", "ids_parallel", "ids_line4", "ids_vertical", "ids_vertical",
        "ids_circle", "ids_circle", "ids_circle", "ids_curve", "ids_annulus", "ids_twocircles",
        "ids_twocircles", "ids_arc", "ids_text", "ids_scalebar", nullptr, "ids_line", "ids_line"};
    return pickUi(t, 27, type);
}

QString shapeFullTypeName(int type)
{
    // Types 25 and 26 have no full name, while 24 has one here and none in the two tables above.
    // The count passed to pickUi has to follow the table's length.
    static const char* const t[] = {
        "ids_rect", "ids_ellipse", "ids_polygon", "ids_hline", "ids_vline", "ids_line", "ids_arrow",
        "ids_point", "ids_angle3p", "ids_angle4p", "ids_parallel", "ids_line4", "ids_vertical3p",
        "ids_vertical4p", "ids_circle", "ids_circle2", "ids_circle3", "ids_curve", "ids_annulus",
        "ids_twocircles", "ids_twocircle2p", "ids_arc", "ids_text", "ids_scalebar", "ids_calibrate"};
    return pickUi(t, 25, type);
}

QColor defaultShapeColour(int type)
{
    static const char* const t[] = {
        "blue", "darkred", "darkgreen", "pink", "deeppink", "red", "brown", "green", "yellow",
        "gold", "orangered", "lightblue", "orangered", "lightblue", "green", "lime", "forestgreen",
        "black", "purple", "darkblue", "mediumblue", "purple", "red", "red", "red"};
    if (type < 0 || type >= 25)
        return QColor();
    return QColor(QString::fromLatin1(t[type]));
}

QStringList measureValueTitles(bool translated)
{
    // The twelve titles keep the order in which csvRowForShape writes its values after type and
    // name. That row has no label field, so measurementCsv takes this first title out again, at
    // index 2 of the header.
    if (!translated)
        return {QStringLiteral("Label"), QStringLiteral("Text"), QStringLiteral("Center"),
                QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Diameter"),
                QStringLiteral("Perimeter"), QStringLiteral("Area"), QStringLiteral("Length"),
                QStringLiteral("Angle"), QStringLiteral("Distance"), QStringLiteral("Width")};
    QStringList out;
    for (const char* id : {"ids_label", "ids_text", "ids_sheet2", "ids_sheet7", "ids_sheet8", "ids_sheet3",
                           "ids_perimeter", "ids_sheet4", "ids_sheet5", "ids_angle", "ids_sheet9", "ids_width"})
        out << ui(id);
    return out;
}

QStringList measureColumnTitles(bool translated)
{
    QStringList out;
    if (translated)
        out << ui("ids_layer0") << ui("ids_lock") << ui("ids_type") << ui("ids_name");
    else
        out << QStringLiteral("Visible") << QStringLiteral("Lock") << QStringLiteral("Type") << QStringLiteral("Name");
    out << measureValueTitles(translated);
    if (translated)
        out << ui("ids_linewidth") << ui("ids_linecolor") << ui("ids_linestyle");
    else
        out << QStringLiteral("LineWidth") << QStringLiteral("LineColor") << QStringLiteral("LineStyle");
    return out;
}

QStringList csvHeaderTitles(bool translated)
{
    QStringList out;
    if (translated)
        out << ui("ids_type") << ui("ids_name");
    else
        out << QStringLiteral("Type") << QStringLiteral("Name");
    out << measureValueTitles(translated);
    return out;
}

int measureColumnKind(const QString& title)
{
    static const struct { const char* id; int kind; } table[] = {
        {"ids_layer0", 0}, {"ids_lock", 1}, {"ids_label", 2}, {"ids_linewidth", 3},
        {"ids_linecolor", 4}, {"ids_linestyle", 5}, {"ids_text", 7}, {"ids_type", 6},
        {"ids_name", 6}, {"ids_sheet5", 6}, {"ids_sheet2", 9}, {"ids_sheet7", 9}, {"ids_sheet8", 9}};
    // The first match wins, which matters where two translations are equal. A title not in the
    // table gets kind 8, as the perimeter, area and angle columns do.
    for (const auto& e : table)
        if (title == ui(e.id))
            return e.kind;
    return 8;
}

QString csvNumberField(double value)
{
    // Negative marks a measure that does not apply; zero is a real result and gives "0.00".
    if (value < 0)
        return {};
    return QString::number(value, 'f', 2);
}

QString csvPointField(const QPointF& point)
{
    if (point.x() == 0.0 && point.y() == 0.0)
        return {};
    // The comma between the coordinates is why the quotes are part of the field: the point 12.5, 3
    // becomes "(12.50,3.00)".
    return QStringLiteral("\"(%1,%2)\"").arg(QString::number(point.x(), 'f', 2), QString::number(point.y(), 'f', 2));
}

QString nonNullText(const QString& text) { return text.isNull() ? QString(QLatin1String("")) : text; }
