#pragma once
// The text, number and point fields of the property cells: a label that
// shows the value and, while the user edits, a line edit over it (a text
// dialog for long texts).

#include <QLabel>
#include <QPointF>
#include <QWidget>

class QLineEdit;

// Kind 6 short text, 7 long text, 8 number.
class InfoBaseItem : public QLabel {
    Q_OBJECT
public:
    InfoBaseItem(int kind, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setValue(double value);
    QString text() const { return m_text; }
    double value() const { return m_value; }
    void setEditable(bool on);
    void setLocked(bool on) { m_locked = on; }
    bool isEditable() const { return m_editable; }
    bool isLocked() const { return m_locked; }
    // Begins (true) or ends (false) an edit; nothing unless editable and unlocked.
    void startEdit(bool begin);
    QLineEdit* lineEdit() const { return m_edit; }

signals:
    void contentDidChange();

private slots:
    void onEditingFinish();

private:
    void showText();

    int m_kind;
    bool m_editable = false;
    bool m_locked = false;
    QLineEdit* m_edit;
    QString m_text;
    double m_value = -1.0;
};

class InfoPointItem : public QWidget {
    Q_OBJECT
public:
    explicit InfoPointItem(QWidget* parent = nullptr);

    void setPoint(const QPointF& point);
    QPointF point() const { return m_point; }
    InfoBaseItem* xField() const { return m_x; }
    InfoBaseItem* yField() const { return m_y; }

signals:
    void pointChannged();

private slots:
    void onBaseContentChanged();

private:
    QPointF m_point;
    InfoBaseItem* m_x;
    InfoBaseItem* m_y;
    QLabel* m_open;
    QLabel* m_comma;
    QLabel* m_close;
};
