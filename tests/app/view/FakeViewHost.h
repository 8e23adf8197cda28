#pragma once
// A main window stand-in for the view tests: scripted dialog answers and
// recorded message boxes.

#include "app/view/ViewHost.h"

#include <QStringList>
#include <QVector>

struct FakeViewHost final : ZvViewHost {
    QString quickName;
    double resolution = 0.0;
    bool withLayer = true;
    QString workDir;
    QString imgFmt = QStringLiteral("*.png");
    QStringList dialogPaths;  // answers of the save dialog, in order
    QVector<int> boxAnswers;  // answers of the message boxes, in order
    QStringList boxTexts;     // texts shown
    int dialogs = 0;

    FakeViewHost() { setViewHost(this); }
    ~FakeViewHost() override { setViewHost(nullptr); }

    QWidget* dialogParent() override { return nullptr; }
    QString quickSaveFileName(int) override { return quickName; }
    double currentResolution() override { return resolution; }
    bool measureWithLayer() override { return withLayer; }
    QString defaultWorkDir() override { return workDir; }
    void setDefaultWorkDir(const QString& d) override { workDir = d; }
    QString defaultImgFmt() override { return imgFmt; }
    void setDefaultImgFmt(const QString& f) override { imgFmt = f; }
    int messageBox(QWidget*, const QString& text, int, int defaultButton) override
    {
        boxTexts << text;
        return boxAnswers.isEmpty() ? defaultButton : boxAnswers.takeFirst();
    }
    QString lastFilter;         // the filter the dialog was given
    QString lastPreselected;    // the entry it was to select
    QString chooseEntry;        // when set, the entry the user chooses
    QString saveFileName(QWidget*, const QString&, const QString& filter, QString* selected) override
    {
        ++dialogs;
        lastFilter = filter;
        lastPreselected = selected ? *selected : QString();
        if (selected && !chooseEntry.isEmpty())
            *selected = chooseEntry;
        return dialogPaths.isEmpty() ? QString() : dialogPaths.takeFirst();
    }
};
