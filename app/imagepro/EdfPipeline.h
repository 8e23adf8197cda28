#pragma once
// Prepares each frame of a focus-fusion run before it is fused: brings it to
// the brightness of the result so far, finds its shift and scale against the
// result (focus changes the magnification slightly) and warps it there.

#include <opencv2/core.hpp>

#include <memory>

class CEdfFuser;

class CEdfPipeline {
public:
    explicit CEdfPipeline(int mode);
    ~CEdfPipeline();

    CEdfFuser* fuser() const { return fuserObject.get(); }
    // Prepares next in place and fuses it into out.
    void process(cv::Mat& next, cv::Mat& out);
    void clear();

    static void equalizeBrightness(cv::Mat& a, cv::Mat& b);
    static void alignFrames(const cv::Mat& next, const cv::Mat& prev, double* dx, double* dy, double* s);
    static double alignmentCost(const cv::Mat& a, const cv::Mat& b, double dx, double dy, double s);
    static void warpFrame(cv::Mat& image, double dx, double dy, double s);

private:
    std::unique_ptr<CEdfFuser> fuserObject;
    cv::Mat previous;
};
