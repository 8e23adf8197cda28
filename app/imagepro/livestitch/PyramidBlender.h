#pragma once
// Multi-band (Laplacian pyramid) blend of two equal-size 8-bit 3-channel
// images under a mask: 255 keeps the first image, 0 takes the second, so a
// seam fades over a width that grows with the level. One thread, one use.

#include <opencv2/core.hpp>

#include <vector>

class PyramidBlender {
public:
    PyramidBlender(int levels, const cv::Mat& first, const cv::Mat& second, const cv::Mat& mask);
    // The blend as CV_16SC3; the caller converts to 8 bits (saturating).
    cv::Mat blend();

private:
    void buildLaplacian(const cv::Mat& image, std::vector<cv::Mat>& pyramid, cv::Mat& residual) const;
    void buildMaskPyramid();
    void blendLevels();

    int levels;
    cv::Mat first, second, mask;
    std::vector<cv::Mat> firstPyramid, secondPyramid, blendedPyramid;
    cv::Mat firstResidual, secondResidual, blendedResidual;
    std::vector<cv::Mat> maskPyramid;
};
