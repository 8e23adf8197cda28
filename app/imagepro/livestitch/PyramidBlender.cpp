// Laplacian-pyramid blending of a canvas region and a new frame.
#include "app/imagepro/livestitch/PyramidBlender.h"

#include <opencv2/imgproc.hpp>

// Copies matrix headers, not pixels. With 0 levels (negative counts end up here too) there are no
// bands, and the residual is the whole image, mixed directly by the mask.
PyramidBlender::PyramidBlender(int levels, const cv::Mat& first, const cv::Mat& second, const cv::Mat& mask)
    : levels(levels < 0 ? 0 : levels), first(first), second(second), mask(mask)
{
}

void PyramidBlender::buildLaplacian(const cv::Mat& image, std::vector<cv::Mat>& pyramid, cv::Mat& residual) const
{
    pyramid.clear();
    cv::Mat current = image;
    for (int i = 0; i < levels; ++i) {
        cv::Mat down, up, level;
        cv::pyrDown(current, down);
        // The size is passed because halving rounds up: a 5-pixel row shrinks to 3 and must come
        // back as 5, not 6, to be subtracted.
        cv::pyrUp(down, up, current.size());
        // Differences run from -255 to 255, hence the signed type.
        cv::subtract(current, up, level, cv::noArray(), CV_16S);
        pyramid.push_back(level);
        current = down;
    }
    current.convertTo(residual, CV_16S);
}

// Needs the first image's pyramid, whose sizes it copies. Entry i weights band i and the last
// entry weights the residual, so there is one entry more than there are bands.
void PyramidBlender::buildMaskPyramid()
{
    maskPyramid.assign(1, mask);
    for (int i = 1; i <= levels; ++i) {
        const cv::Size size = i == levels ? firstResidual.size() : firstPyramid[size_t(i)].size();
        cv::Mat down;
        cv::pyrDown(maskPyramid.back(), down, size);
        maskPyramid.push_back(down);
    }
}

void PyramidBlender::blendLevels()
{
    constexpr float kScale = 1.0f / 255.0f;
    cv::Mat r, a, b;
    cv::cvtColor(maskPyramid.back(), r, cv::COLOR_GRAY2BGR);
    r.convertTo(r, CV_32F, kScale);
    firstResidual.convertTo(a, CV_32F, kScale);
    secondResidual.convertTo(b, CV_32F, kScale);
    // A mask value of 51 gives r = 0.2, so 200 and 100 mix to 120. The scale on the images is
    // undone by the 255.0 below.
    cv::Mat mixed = a.mul(r) + (cv::Scalar::all(1.0) - r).mul(b);
    mixed.convertTo(blendedResidual, CV_16SC3, 255.0);

    blendedPyramid.clear();
    for (int i = 0; i < levels; ++i) {
        const cv::Mat& f = firstPyramid[size_t(i)];
        const cv::Mat& s = secondPyramid[size_t(i)];
        const cv::Mat& m = maskPyramid[size_t(i)];
        cv::Mat out = f.clone();
        for (int y = 0; y < out.rows; ++y) {
            const uint8_t* mr = m.ptr<uint8_t>(y);
            const int16_t* sr = s.ptr<int16_t>(y);
            int16_t* o = out.ptr<int16_t>(y);
            for (int x = 0; x < out.cols; ++x) {
                const int e = mr[x];
                // The output began as a clone of the first band, so full mask needs no work.
                if (e == 255)
                    continue;
                for (int c = 0; c < 3; ++c) {
                    const int k = 3 * x + c;
                    // With e = 51, 10 and -20 give (510 - 4080) / 255 = -14.
                    o[k] = e == 0 ? sr[k] : int16_t((o[k] * e + sr[k] * (255 - e)) / 255);
                }
            }
        }
        blendedPyramid.push_back(out);
    }
}

cv::Mat PyramidBlender::blend()
{
    buildLaplacian(first, firstPyramid, firstResidual);
    buildLaplacian(second, secondPyramid, secondResidual);
    buildMaskPyramid();
    blendLevels();
    cv::Mat result = blendedResidual;
    // Collapses from the coarsest band to the finest, reversing buildLaplacian with the same
    // sizes. Sums may leave 0 to 255 and are not clamped here.
    for (int i = levels - 1; i >= 0; --i) {
        cv::Mat up;
        cv::pyrUp(result, up, blendedPyramid[size_t(i)].size());
        cv::add(up, blendedPyramid[size_t(i)], result, cv::noArray(), CV_16S);
    }
    return result;
}
