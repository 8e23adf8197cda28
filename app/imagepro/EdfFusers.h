#pragma once
// Focus fusion rules: each merges a new, already aligned 8-bit 3-channel
// frame into the state kept from the frames before. CPyrFuser mode 0 keeps
// the larger Laplacian-pyramid coefficient per pixel and level, mode 1 mixes
// old and new by gray-level coefficient weights; CStackFuser blends whole
// pixels by a multi-scale focus measure. Runs on the focus-fusion worker;
// CPyrFuser fuses the colour channels on threads of its own, joined before
// fuse returns.

#include <opencv2/core.hpp>

#include <thread>
#include <vector>

class CEdfFuser {
public:
    virtual ~CEdfFuser() = default;
    virtual void fuse(const cv::Mat& next, cv::Mat& out) = 0;
    virtual void reset(const cv::Mat& first) = 0;
};

// Mode 0 or 1: CPyrFuser with that mode; 2: CStackFuser; otherwise null.
CEdfFuser* createEdfFuser(int mode);

// 7 Laplacian levels and the residual of one 8-bit channel, CV_32F in units of 1/255.
void buildLaplacianPyramid(const cv::Mat& channel, std::vector<cv::Mat>& pyramid);
void collapsePyramid(const std::vector<cv::Mat>& pyramid, cv::Mat& channel);

class CPyrFuser : public CEdfFuser {
public:
    explicit CPyrFuser(int mode);
    ~CPyrFuser() override;
    void fuse(const cv::Mat& next, cv::Mat& out) override;
    void reset(const cv::Mat& first) override;
    const std::vector<cv::Mat>& keptPyramid(int channel) const { return kept[channel]; }

private:
    struct ChannelWork {
        cv::Mat input;                       // the channel of the new frame
        cv::Mat output;                      // shares one channel of the output split
        const std::vector<cv::Mat>* gray = nullptr;       // mode 1: gray pyramid of the new frame
        const std::vector<cv::Mat>* magnitudes = nullptr; // mode 1: mean magnitudes of the kept pyramids
        std::vector<cv::Mat>* kept = nullptr;
    };
    void fuseSelect(const cv::Mat& next, cv::Mat& out);
    void fuseWeighted(const cv::Mat& next, cv::Mat& out);
    void runChannels(void (*work)(ChannelWork&), std::vector<cv::Mat>& outputs);
    static void fuseChannelSelect(ChannelWork& work);
    static void fuseChannelWeighted(ChannelWork& work);

    std::vector<cv::Mat> kept[3];
    ChannelWork works[3];
    int mode;
    std::vector<std::thread> threads;
};

class CStackFuser : public CEdfFuser {
public:
    void fuse(const cv::Mat& next, cv::Mat& out) override;
    void reset(const cv::Mat& first) override;

    static void stackFuse(const cv::Mat& next, const cv::Mat& prev, cv::Mat& out);
    static cv::Mat focusMeasure(const cv::Mat& channel);
    static int noiseFloor(const cv::Mat& measure);
    static void blendByWeights(const cv::Mat& next, const cv::Mat& prev, const cv::Mat& weights, cv::Mat& out);

private:
    cv::Mat keptImage;
};
