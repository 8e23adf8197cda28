#pragma once
// The live histogram with two draggable output-level markers per channel.
// Knows nothing of cameras: it keeps four normalised histograms of 256 bins
// (red, green, blue, gray) and four level pairs (red, green, blue, gray).

#include <QWidget>

#include <array>
#include <cstdint>

class ZvHistWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZvHistWidget(QWidget* parent = nullptr);

    // Copies the four histograms, normalises them and repaints.
    void setHistogram(const float bins[4][256]);
    // 0 red, 1 green, 2 blue, 3 red, green and blue together, 4 gray; other channels are refused.
    void setChannel(int channel);
    // Writes the levels without emitting levelChanged (they come from the camera).
    void setLevels(const unsigned short low[4], const unsigned short high[4]);

    int channel() const { return m_channel; }
    unsigned short lowLevel(int set) const { return m_low[size_t(set)]; }
    unsigned short highLevel(int set) const { return m_high[size_t(set)]; }
    float bin(int histogram, int index) const { return m_bins[size_t(histogram)][size_t(index)]; }

signals:
    // Four lows and four highs in set order; the arrays are the widget's own and
    // stay valid until its next change, but receivers should copy.
    void levelChanged(ushort* low, ushort* high);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int levelSet() const { return m_channel < 3 ? m_channel : m_channel - 1; }
    int markerX(int level) const { return int(level * width() / 255.0); }
    void emitLevels();

    bool m_lowGrabbed = false;
    bool m_highGrabbed = false;
    uint8_t m_channel = 0;
    std::array<ushort, 4> m_low{0, 0, 0, 0};
    std::array<ushort, 4> m_high{255, 255, 255, 255};
    // Handed out with levelChanged, so a receiver never sees storage that is gone.
    std::array<ushort, 4> m_emittedLow{};
    std::array<ushort, 4> m_emittedHigh{};
    std::array<std::array<float, 256>, 4> m_bins{};
};
