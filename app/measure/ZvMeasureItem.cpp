// The least of the pen editors the preferences dialog's pen page holds.
#include "app/measure/ZvMeasureItem.h"

#include <QColorDialog>
#include <QComboBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>

// Creates just the editor that kind asks for. The other pointers stay null, which is how the
// getters and setters tell what this cell can edit; an unlisted kind gives an empty cell.
ZvMeasureItem::ZvMeasureItem(int kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (kind == 3) {
        m_width = new QSpinBox(this);
        m_width->setRange(0, 20);
        connect(m_width, qOverload<int>(&QSpinBox::valueChanged), this, &ZvMeasureItem::contentChanged);
        layout->addWidget(m_width);
    } else if (kind == 4) {
        m_colourButton = new QToolButton(this);
        connect(m_colourButton, &QToolButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(m_colour, this);
            // A cancelled colour dialog returns an invalid colour, and picking the same one is no
            // change; neither is announced.
            if (c.isValid() && c != m_colour) {
                setPenColor(c);
                emit contentChanged();
            }
        });
        layout->addWidget(m_colourButton);
    } else if (kind == 5) {
        m_style = new QComboBox(this);
        // The samples are wide and thin: at the default 16 x 16 they shrink to nothing.
        m_style->setIconSize(QSize(64, 16));
        // The order fixes the numbers getPenStyle returns: 0 is solid, 2 dotted, 4 dash-dot-dot.
        for (const char* name : {"line_solid", "line_dashed", "line_dotted", "line_dash_dot", "line_dash_dot_dot"})
            m_style->addItem(QIcon(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))), QString());
        // Connected after the loop, because the first addItem moves the index from -1 to 0 and
        // would emit contentChanged.
        connect(m_style, qOverload<int>(&QComboBox::currentIndexChanged), this, &ZvMeasureItem::contentChanged);
        layout->addWidget(m_style);
    }
}

int ZvMeasureItem::getPenWidth() const { return m_width ? m_width->value() : 0; }
int ZvMeasureItem::getPenStyle() const { return m_style ? m_style->currentIndex() : 0; }

void ZvMeasureItem::setPenWidth(int width)
{
    // The spin box clamps to its range, so 25 becomes 20.
    if (m_width)
        m_width->setValue(width);
}

void ZvMeasureItem::setPenColor(const QColor& colour)
{
    // Without a colour button nothing is stored, and getPenColor keeps returning an invalid
    // colour.
    if (!m_colourButton)
        return;
    m_colour = colour;
    m_colourButton->setStyleSheet(QStringLiteral("background:%1").arg(colour.name()));
}

void ZvMeasureItem::setPenStyle(int style)
{
    if (m_style)
        m_style->setCurrentIndex(style);
}
