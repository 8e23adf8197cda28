#pragma once
// Shared by the image-processor tests: real photographs from the opencv-doc
// samples, frames cut from them, and a sharpness figure per region.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

namespace imagepro_test {

// An 8-bit RGB photograph (the processors' frame order); fails the test when missing.
inline cv::Mat photo(const char* name)
{
    const std::string path = std::string(ZEDRA_SAMPLE_IMAGES) + "/" + name;
    cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    EXPECT_FALSE(bgr.empty()) << "missing sample image " << path << " (scripts/deps.sh installs opencv-doc)";
    cv::Mat rgb;
    if (!bgr.empty())
        cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return rgb;
}

// Rows padded to 4 bytes, as a camera hands a frame over.
inline std::vector<uint8_t> paddedRows(const cv::Mat& rgb)
{
    const size_t stride = size_t((rgb.cols * 3 + 3) & ~3);
    std::vector<uint8_t> out(stride * size_t(rgb.rows), 0);
    for (int y = 0; y < rgb.rows; ++y)
        std::memcpy(out.data() + stride * size_t(y), rgb.ptr(y), size_t(rgb.cols) * 3);
    return out;
}

// Variance of the Laplacian of the gray image: higher is sharper.
inline double laplacianVariance(const cv::Mat& rgb)
{
    cv::Mat gray, lap;
    cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
    cv::Laplacian(gray, lap, CV_64F);
    cv::Scalar mean, dev;
    cv::meanStdDev(lap, mean, dev);
    return dev[0] * dev[0];
}

} // namespace imagepro_test
