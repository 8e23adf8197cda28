#pragma once
// A view for the tab and main-window tests: modified on demand, and it
// records how it was closed.

#include "app/view/ZvView.h"

#include <QStringList>

class FakeView : public ZvView {
public:
    FakeView(QStringList* log, const QString& name, bool modified, QWidget* parent = nullptr)
        : ZvView(parent), log(log), name(name), modified(modified)
    {
    }
    bool isModified() const override { return modified; }
    void showFrame(const uchar*, int, int) override {}
    eViewType viewType() const override { return type; }
    bool isLive() const override { return type == VIEW_LIVE; }
    bool closeView(bool save) override
    {
        if (log)
            log->append(name + (save ? QStringLiteral(":save") : QStringLiteral(":close")));
        return closes;
    }

    QStringList* log;
    QString name;
    bool modified;
    bool closes = true;
    eViewType type = VIEW_STILL;
};
