// CSV lines of the result records and the file they are written to.
#include "app/shell/MeasurementCsvExport.h"

#include "app/shell/MeasureTexts.h"
#include "app/shell/WholeFile.h"

QString csvTextField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return nonNullText(text);
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// The shapes write two sizes as one field already between quotes ("w,h");
// that stays as it is, anything else is quoted like a text.
QString csvSizeField(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')) &&
        !text.mid(1, text.size() - 2).contains(QLatin1Char('"')))
        return text;
    return csvTextField(text);
}

} // namespace

QString csvRowForShape(const ZvShapeInfo& info)
{
    const QStringList fields = {csvTextField(shapeTypeName(info.type)),
                                csvTextField(info.name),
                                csvTextField(info.text),
                                csvPointField(info.center),
                                csvPointField(info.firstPoint),
                                csvPointField(info.secondPoint),
                                csvNumberField(info.diameter),
                                csvNumberField(info.perimeter),
                                csvNumberField(info.area),
                                csvSizeField(info.sizeText),
                                csvNumberField(info.angle),
                                csvNumberField(info.distance),
                                csvNumberField(info.height)};
    return fields.join(QLatin1Char(','));
}

QString measurementCsv(const QList<ZvShapeInfo>& rows)
{
    QStringList titles = csvHeaderTitles(true);
    titles.removeAt(2); // the label choice is no result
    for (QString& title : titles)
        title = csvTextField(title);
    QString out = titles.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const ZvShapeInfo& info : rows)
        if (info.visible)
            out += csvRowForShape(info) + QLatin1Char('\n');
    return out;
}

bool writeTextFile(const QString& path, const QString& text)
{
    return writeWholeFile(path, text.toUtf8());
}
