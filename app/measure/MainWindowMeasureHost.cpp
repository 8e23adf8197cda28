// The measurement host backed by the main window: its current view, its
// calibration and default pens, the result table's Ctrl state and the
// measurement dialogs with the main window as parent.
#include "app/measure/MeasureHost.h"

#include "app/measure/ui/ZvMeasureInfo.h"
#include "app/measure/ui/InfoDialog.h"
#include "app/measure/ui/TextEditDialog.h"
#include "app/shell/MainWindow.h"
#include "app/shell/MeasureTexts.h"
#include "app/view/ZvView.h"

namespace {

class MainWindowMeasureHost final : public ZvMeasureHost {
public:
    double viewScale() override { return view() ? view()->scale() : 0.0; }
    QPointF viewImageCenter() override { return view() ? view()->imageCenter() : QPointF(); }
    double viewVisibleImageWidth() override { return view() ? view()->visibleImageWidth() : 0.0; }
    double currentResolution() override { return g_mainWindow ? g_mainWindow->currentResolution() : 0.0; }
    int currentUnitIndex() override { return g_mainWindow ? g_mainWindow->currentUnitIndex() : 0; }
    ShapeProperty defaultPen(int type) override
    {
        // The cross lines (types 25, 26) have no entry of their own and draw as lines do.
        const int entry = (type == 25 || type == 26) ? 5 : type;
        ShapeProperty pen = builtInPen(entry);
        if (g_mainWindow && entry >= 0 && entry < g_mainWindow->defaultPens.size())
            pen = g_mainWindow->defaultPens[entry];
        pen.type = type;
        return pen;
    }
    bool controlHeld() override { return heldModifierKeys & 1; }
    bool editNewText(QString* text) override
    {
        TextEditDialog dialog(QString(), g_mainWindow);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *text = dialog.text();
        return true;
    }
    bool editShapeInfo(ZvShapeInfo* info) override
    {
        InfoDialog dialog(g_mainWindow);
        dialog.setShapeInfo(*info);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        *info = dialog.info;
        return true;
    }

private:
    static ZvView* view() { return g_mainWindow ? g_mainWindow->curView : nullptr; }

    // Without stored pens: the default colours, width 1, solid.
    static ShapeProperty builtInPen(int type)
    {
        ShapeProperty pen;
        pen.type = type;
        pen.colour = defaultShapeColour(type);
        pen.width = 1;
        return pen;
    }
};

} // namespace

ZvMeasureHost* mainWindowMeasureHost()
{
    static MainWindowMeasureHost host;
    return &host;
}
