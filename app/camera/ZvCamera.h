#pragma once
// The open camera as the shell sees it: time-lapse, resolutions, trigger
// counter, multi-trigger images and the parameter profile.

#include "app/camera/CameraTypes.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>
#include <vector>

// One entry of the camera's parameter record.
struct ZvParamEntry {
    int64_t value = 0;
    int64_t minimum = 0;
    int64_t maximum = 0;
    bool valid = false;
};

class ZvCamera : public QObject {
    Q_OBJECT
public:
    explicit ZvCamera(const QString& name, QObject* parent = nullptr);
    ~ZvCamera() override;

    QString name() const { return m_name; }

    void setAutoCapture(bool on);
    bool isTimeLapseRunning() const { return m_timeLapse; }

    // The resolution with the largest width (first of equal widths); (0, 0) without any.
    QSize largestResolution() const;
    QVector<QSize> resolutions;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    virtual void resetTriggerCounter();

    // The parameter record, one entry per profile key (profileParamKeys order).
    std::vector<ZvParamEntry> params;
    void saveParamsCfg() const;
    void loadParamsCfg();

signals:
    void multiTriggerd(QImage img);
    void eventOccurred(eEvent event, int code);

private:
    QString m_name;
    bool m_timeLapse = false;
};
