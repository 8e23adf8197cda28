/*
 * Answers the measurement code's queries from plain public fields, so a test steers that code by
 * assigning them before or between calls. The two dialog methods stand in for modal windows: they
 * record the request first, then accept or cancel depending on whether the test supplied an
 * answer. Construction and destruction set and clear one global host pointer, so keep only one
 * instance alive at a time: destroying either of two would leave no host installed.
 */
#pragma once
// A scripted measurement host: the zoom, calibration, Ctrl state and dialog
// answers a test sets, installed for the host's lifetime.

#include "app/measure/MeasureHost.h"
#include "app/measure/shapes/ZvShapeInfo.h"
#include "app/shell/MeasureTexts.h"

#include <QList>
#include <QString>
#include <optional>

class FakeMeasureHost final : public ZvMeasureHost {
public:
    FakeMeasureHost() { setMeasureHost(this); }
    ~FakeMeasureHost() override { setMeasureHost(nullptr); }

    double viewScale() override { return scale; }
    QPointF viewImageCenter() override { return imageCenter; }
    double viewVisibleImageWidth() override { return visibleWidth; }
    double currentResolution() override { return resolution; }
    int currentUnitIndex() override { return unit; }
    ShapeProperty defaultPen(int type) override
    {
        ShapeProperty pen;
        pen.type = type;
        // Types 25 and 26 borrow the default colour of type 5, while pen.type keeps the requested
        // type.
        pen.colour = defaultShapeColour(type == 25 || type == 26 ? 5 : type);
        pen.width = penWidth;
        return pen;
    }
    bool controlHeld() override { return ctrl; }
    bool editNewText(QString* text) override
    {
        ++textDialogs;
        // Unset means cancelled; an empty but set string is an accepted empty text.
        if (!typedText)
            return false;
        *text = *typedText;
        return true;
    }
    bool editShapeInfo(ZvShapeInfo* info) override
    {
        // Recorded before any edit, so a cancelled dialog still leaves its input here.
        shownInfos.append(*info);
        if (!editedInfo)
            return false;
        *info = editedInfo(*info);
        return true;
    }

    double scale = 0.0;
    QPointF imageCenter;
    double visibleWidth = 0.0;
    double resolution = 0.0;
    int unit = 0;
    int penWidth = 0;
    bool ctrl = false;
    std::optional<QString> typedText;
    int textDialogs = 0;
    std::function<ZvShapeInfo(ZvShapeInfo)> editedInfo;
    QList<ZvShapeInfo> shownInfos;
};
