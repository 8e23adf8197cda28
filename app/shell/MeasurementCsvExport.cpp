// CSV lines of the result records and the file they are written to.
#include "app/shell/MeasurementCsvExport.h"

#include "app/shell/MeasureTexts.h"

#include <QSaveFile>

#include <iterator>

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

// The size field: one length, or two ("w,h" between quotes, as the shapes
// write them), each with two decimals like every other number of the file.
QString csvSizeField(const QString& text)
{
    QString inner = text;
    if (inner.size() >= 2 && inner.startsWith(QLatin1Char('"')) && inner.endsWith(QLatin1Char('"')))
        inner = inner.mid(1, inner.size() - 2);
    const QStringList parts = inner.split(QLatin1Char(','));
    QStringList numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.trimmed().toDouble(&ok);
        if (!ok)
            return csvTextField(text); // not a size of ours: the text as it stands
        numbers << QString::number(v, 'f', 2);
    }
    if (numbers.size() == 1)
        return numbers[0];
    return QLatin1Char('"') + numbers.join(QLatin1Char(',')) + QLatin1Char('"');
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

QString measurementCsv(const QList<ZvShapeInfo>& rows, int unit)
{
    QStringList titles = csvHeaderTitles(true);
    titles.removeAt(2); // the label choice is no result
    // The unit of each value column, so the numbers can be read without the program.
    const QString length = unitName(unit);
    const QString units[] = {QString(), QString(), QString(), length, length, length, length, length,
                             length + QChar(0x00B2), length, QString(QChar(0x00B0)), length, length};
    for (int i = 0; i < titles.size(); ++i) {
        if (i < int(std::size(units)) && !units[i].isEmpty())
            titles[i] += QStringLiteral(" (") + units[i] + QLatin1Char(')');
        titles[i] = csvTextField(titles[i]);
    }
    QString out = titles.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const ZvShapeInfo& info : rows)
        if (info.visible)
            out += csvRowForShape(info) + QLatin1Char('\n');
    return out;
}

bool writeTextFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
