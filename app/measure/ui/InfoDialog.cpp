// The property dialog: basic fields, the table of values and the pen.
#include "app/measure/ui/InfoDialog.h"

#include "app/measure/ui/InfoTable.h"
#include "app/measure/ui/ZvMeasureItem.h"
#include "app/shell/MeasureTexts.h"
#include "app/shell/UiStrings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Shows one result record for editing and takes the changes over on OK. setShapeInfo keeps the
// record in info and fills the widgets; onAccepted overlays their contents on a copy of info and
// compares the two. The value table is tied together by row number: kRowKinds, the arrays of
// points and numbers and the tests on the row index in both methods share one order, so inserting
// or moving a row means changing them all.
const QString& ui(const char* id) { return stringForId(g_uiStrings, id); }

// Cell kinds of the value rows: label, text, three points, three measures,
// the length text, three measures.
constexpr int kRowKinds[] = {2, 7, 9, 9, 9, 8, 8, 8, 6, 8, 8, 8};
// Taken from the array, so the loops follow the number of kinds, 12 here.
constexpr int kRows = int(std::size(kRowKinds));

// A default QPointF is (0, 0), which serves as the mark for a point the shape does not have;
// InfoPointItem uses the same mark.
bool isOrigin(const QPointF& p) { return p.x() == 0 && p.y() == 0; }

} // namespace

InfoDialog::InfoDialog(QWidget* parent) : QDialog(parent), m_titles(measureValueTitles(true))
{
    setWindowTitle(ui("ids_property"));
    setWindowFlags(windowFlags() & ~(Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));

    auto* basic = new QGroupBox(ui("ids_basic"));
    auto* basicGrid = new QGridLayout(basic);
    m_type = new QLabel(QStringLiteral("type"));
    m_name = new QLineEdit;
    m_visible = new QCheckBox(ui("ids_layer0"));
    m_lock = new QCheckBox(ui("ids_lock"));
    basicGrid->addWidget(new QLabel(ui("ids_type")), 0, 0);
    basicGrid->addWidget(m_type, 0, 1);
    basicGrid->addWidget(new QLabel(ui("ids_name")), 1, 0);
    basicGrid->addWidget(m_name, 1, 1);
    basicGrid->addWidget(m_visible, 2, 0);
    basicGrid->addWidget(m_lock, 2, 1);
    // Connected before any record is loaded, so a locked record also disables the fields when
    // setShapeInfo ticks the box.
    connect(m_lock, &QCheckBox::toggled, this, &InfoDialog::onLockBoxToggled);

    auto* values = new QGroupBox;
    auto* valuesLayout = new QVBoxLayout(values);
    m_table = new InfoTable(m_titles, false, this);
    // The value column takes 140 pixels, so the row titles get what remains of the table's
    // preferred width.
    m_table->verticalHeader()->setFixedWidth(m_table->sizeHint().width() - 140);
    m_table->setColumnCount(1);
    m_table->setColumnWidth(0, 140);
    // The table may have fewer rows than kRows; rows left without a cell are skipped later by the
    // null tests on valueCell.
    for (int i = 0; i < kRows && i < m_table->rowCount(); ++i)
        m_table->setCellWidget(i, 0, new ZvMeasureItem(kRowKinds[i]));
    valuesLayout->addWidget(m_table);

    auto* look = new QGroupBox(ui("ids_appearance"));
    auto* lookGrid = new QGridLayout(look);
    m_width = new ZvMeasureItem(3);
    m_colour = new ZvMeasureItem(4);
    m_style = new ZvMeasureItem(5);
    m_width->setEditable(true);
    m_colour->setEditable(true);
    m_style->setEditable(true);
    m_colour->setPenColor(QColor(255, 0, 0));
    const char* labels[] = {"ids_linewidth", "ids_linecolor", "ids_linestyle"};
    ZvMeasureItem* editors[] = {m_width, m_colour, m_style};
    for (int r = 0; r < 3; ++r) {
        lookGrid->addWidget(new QLabel(ui(labels[r])), r, 0);
        lookGrid->addWidget(editors[r], r, 1);
    }

    m_cancel = new QPushButton(ui("ids_cancel"));
    // Push buttons in a dialog are auto-default, so without this Return could press Cancel instead
    // of OK.
    m_cancel->setAutoDefault(false);
    m_ok = new QPushButton(ui("ids_ok"));
    connect(m_ok, &QPushButton::released, this, &InfoDialog::onAccepted);
    connect(m_cancel, &QPushButton::released, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(basic);
    layout->addWidget(values);
    layout->addWidget(look);
    layout->addLayout(buttons);
    // Measured after all parts are in the layout; rows hidden later do not change the size of the
    // dialog.
    setFixedSize(sizeHint());
}

ZvMeasureItem* InfoDialog::valueCell(int row) const
{
    // Gives null for a row without a cell as well as for a widget of another class, so callers
    // have to test the result.
    return qobject_cast<ZvMeasureItem*>(m_table->cellWidget(row, 0));
}

void InfoDialog::setShapeInfo(const ZvShapeInfo& record)
{
    // This copy is what onAccepted starts from and compares against, so it has to be set together
    // with the widgets.
    info = record;
    m_type->setText(shapeTypeName(record.type));
    m_name->setText(record.name);
    m_visible->setChecked(record.visible);
    m_lock->setChecked(record.locked);
    m_width->setPenWidth(record.penWidth);
    m_colour->setPenColor(record.penColor);
    m_style->setPenStyle(record.penStyle);

    m_table->setCurrentCell(-1, -1);
    // Indexed by row; the zeros only fill the places of rows that the switch handles in other
    // cases.
    const double numbers[kRows] = {0, 0, 0, 0, 0, record.diameter, record.perimeter, record.area,
                                   0, record.angle, record.distance, record.height};
    // Rows after the fifth get default points, which are not read.
    const QPointF points[kRows] = {{}, {}, record.center, record.firstPoint, record.secondPoint};
    for (int i = 0; i < kRows; ++i) {
        ZvMeasureItem* cell = valueCell(i);
        if (!cell)
            continue;
        bool hidden = false, editable = true;
        switch (i) {
        case 0:
            cell->setAvailableLabelMask(record.labelItems);
            cell->setShownLabelMask(record.shownLabelItems);
            break;
        case 1:
        case 8: {
            const QString& text = i == 1 ? record.text : record.sizeText;
            // Null means the shape has no such text and hides the row; an empty but non-null text
            // stays visible and can be filled in.
            hidden = text.isNull();
            editable = !hidden;
            cell->setText(text);
            break;
        }
        case 2:
        case 3:
        case 4:
            hidden = isOrigin(points[i]);
            editable = !hidden;
            cell->setPoint(points[i]);
            break;
        default:
            // The mark for a missing measure is -1 scaled to the unit, so it may arrive as -0.5;
            // testing the sign catches it at any scale. Measures are shown but not opened for
            // editing.
            hidden = numbers[i] < 0;
            editable = false;
            cell->setValue(numbers[i]);
            break;
        }
        m_table->setRowHidden(i, hidden);
        // Set for each row on every load, so a cell does not keep the state it had for the
        // previous record.
        cell->setEditable(editable);
    }
}

void InfoDialog::onLockBoxToggled(bool checked)
{
    // The lock box itself and the buttons are left out, so a locked shape can still be unlocked
    // and the change confirmed.
    for (QWidget* w : {static_cast<QWidget*>(m_visible), static_cast<QWidget*>(m_name),
                       static_cast<QWidget*>(m_table), static_cast<QWidget*>(m_width),
                       static_cast<QWidget*>(m_colour), static_cast<QWidget*>(m_style)})
        w->setEnabled(!checked);
}

void InfoDialog::onAccepted()
{
    // Starting from the stored record carries over what no widget edits, such as the index, the
    // type and labelItems.
    ZvShapeInfo edited = info;
    edited.name = m_name->text();
    edited.visible = m_visible->isChecked();
    edited.locked = m_lock->isChecked();
    m_width->getPenWidth(edited.penWidth);
    m_colour->getPenColor(edited.penColor);
    m_style->getPenStyle(edited.penStyle);

    QPointF* pointFields[] = {nullptr, nullptr, &edited.center, &edited.firstPoint, &edited.secondPoint};
    double* numberFields[] = {nullptr, nullptr, nullptr, nullptr, nullptr, &edited.diameter, &edited.perimeter,
                              &edited.area, nullptr, &edited.angle, &edited.distance, &edited.height};
    for (int i = 0; i < kRows; ++i) {
        ZvMeasureItem* cell = valueCell(i);
        if (!cell)
            continue;
        // Text, point and number start each row at null, (0, 0) and -1, the values that the tests
        // below read as nothing to take over.
        QString text;
        QPointF point;
        double number = -1;
        uint32_t shown = 0;
        cell->getText(text);
        cell->getPoint(point);
        cell->getValue(number);
        cell->getShownLabelMask(shown);
        // A null text leaves the record's own, while an empty one is taken over, so a text can be
        // cleared.
        if (!text.isNull() && (i == 1 || i == 8))
            (i == 1 ? edited.text : edited.sizeText) = text;
        // The limit is in the record's unit: with 0.5 units per pixel and an image 640 pixels
        // wide, an x of 400 becomes 320.
        if (!isOrigin(point) && pointFields[i])
            *pointFields[i] = clampInfoPointToImage(point);
        // A negative number is skipped, so the record keeps its own mark for a measure that does
        // not apply.
        if (number >= 0 && numberFields[i])
            *numberFields[i] = number;
        if (i == 0)
            edited.shownLabelItems = shown;
    }
    // OK without a change ends like Cancel, so a caller that acts on Accepted does no needless
    // update.
    if (sameShapeInfo(edited, info)) {
        reject();
        return;
    }
    // Stored before accept(), because that call emits the signals whose receivers may read the
    // result.
    info = edited;
    accept();
}
