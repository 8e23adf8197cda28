// Focus fusion rules: pyramid selection, pyramid weighting and stack blending.
#include "app/imagepro/EdfFusers.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

// Merges frames one at a time into a running sharp image, either per detail band or per pixel. The
// pyramid fuser splits each colour channel into 7 detail levels and a residual, updates its kept
// pyramid coefficient by coefficient and collapses it into the output. The stack fuser measures
// local sharpness in the new and the kept image and blends them by a weight map. The pyramid fuser
// needs reset before the first fuse; the stack fuser can start from the first frame it is given.
constexpr float kTiny = 1.1754943508222875e-38f;
constexpr int kLevels = 7;

} // namespace

CEdfFuser* createEdfFuser(int mode)
{
    if (mode == 0 || mode == 1)
        return new CPyrFuser(mode);
    if (mode == 2)
        return new CStackFuser();
    return nullptr;
}

void buildLaplacianPyramid(const cv::Mat& channel, std::vector<cv::Mat>& pyramid)
{
    pyramid.clear();
    cv::Mat p;
    channel.convertTo(p, CV_32F, 1.0f / 255.0f);
    for (int i = 0; i < kLevels; ++i) {
        cv::Mat q, up;
        cv::pyrDown(p, q);
        // The target size is passed because pyrDown rounds up: a width of 5 becomes 3, and plain
        // doubling would give 6, which cannot be subtracted from p.
        cv::pyrUp(q, up, p.size());
        pyramid.push_back(p - up);
        p = q;
    }
    pyramid.push_back(p);
}

void collapsePyramid(const std::vector<cv::Mat>& pyramid, cv::Mat& channel)
{
    // Cloned so that assigning to r below cannot write into the residual level, which is state
    // kept for the next frame.
    cv::Mat r = pyramid.back().clone();
    for (int i = int(pyramid.size()) - 2; i >= 0; --i) {
        cv::Mat up;
        cv::pyrUp(r, up, pyramid[size_t(i)].size());
        r = pyramid[size_t(i)] + up;
    }
    // Into the caller's buffer (it shares a channel of the output split).
    r.convertTo(channel, CV_8U, 255.0);
}

// ---- pyramid rules ---------------------------------------------------------------------------

CPyrFuser::CPyrFuser(int mode) : mode(mode) {}

CPyrFuser::~CPyrFuser()
{
    for (std::thread& t : threads)
        if (t.joinable())
            t.join();
}

void CPyrFuser::reset(const cv::Mat& first)
{
    std::vector<cv::Mat> channels;
    cv::split(first, channels);
    for (size_t c = 0; c < channels.size() && c < 3; ++c)
        buildLaplacianPyramid(channels[c], kept[c]);
}

void CPyrFuser::fuse(const cv::Mat& next, cv::Mat& out)
{
    if (mode == 0)
        fuseSelect(next, out);
    else
        fuseWeighted(next, out);
}

// Each thread works on its own works[c] and kept[c], so the threads share no data they write. The
// caller fills works first; outputs only gives the channel count.
void CPyrFuser::runChannels(void (*work)(ChannelWork&), std::vector<cv::Mat>& outputs)
{
    for (std::thread& t : threads)
        if (t.joinable())
            t.join(); // never replace a joinable thread
    threads.clear();
    const size_t n = std::min<size_t>(outputs.size(), 3);
    try {
        for (size_t c = 0; c < n; ++c)
            threads.emplace_back(work, std::ref(works[c]));
    } catch (...) {
        for (std::thread& t : threads)
            t.join();
        threads.clear();
        throw;
    }
    for (std::thread& t : threads)
        t.join();
    threads.clear();
}

void CPyrFuser::fuseSelect(const cv::Mat& next, cv::Mat& out)
{
    std::vector<cv::Mat> a, b;
    cv::split(next, a);
    // The second split supplies the output buffers: works[c].output shares the pixels of b[c], so
    // what a thread writes there reaches the merge.
    cv::split(next, b);
    for (size_t c = 0; c < a.size() && c < 3; ++c)
        works[c] = ChannelWork{a[c], b[c], nullptr, nullptr, &kept[c]};
    runChannels(&CPyrFuser::fuseChannelSelect, b);
    cv::merge(b, out);
}

void CPyrFuser::fuseChannelSelect(ChannelWork& work)
{
    std::vector<cv::Mat> n;
    buildLaplacianPyramid(work.input, n);
    std::vector<cv::Mat>& k = *work.kept;
    for (size_t e = 0; e < n.size() && e < k.size(); ++e) {
        cv::Mat s;
        // s is 1 where the new magnitude is larger, else 0, so a tie keeps the old value. With n =
        // -0.3 and k = 0.2, s is 1 and the signed -0.3 is stored.
        cv::threshold(cv::abs(n[e]) - cv::abs(k[e]), s, 0, 1, cv::THRESH_BINARY);
        cv::Mat mixed = k[e].mul(1 - s) + n[e].mul(s);
        mixed.copyTo(k[e]);
    }
    collapsePyramid(k, work.output);
}

void CPyrFuser::fuseWeighted(const cv::Mat& next, cv::Mat& out)
{
    std::vector<cv::Mat> a, b;
    cv::split(next, a);
    cv::split(next, b);
    const int k = int(a.size());
    // Gray of the new frame in 8 bits, and the mean magnitude of the kept pyramids.
    cv::Mat gray = cv::Mat::zeros(a[0].size(), CV_8U);
    for (int c = k - 1; c >= 0; --c)
        cv::add(gray, a[size_t(c)] / k, gray);
    std::vector<cv::Mat> g, f;
    buildLaplacianPyramid(gray, g);
    // Computed before the threads start, because each of them overwrites its kept[c]. They read g
    // and f through pointers to these locals, which works because runChannels joins before it
    // returns.
    for (size_t e = 0; e < g.size(); ++e) {
        cv::Mat sum = cv::Mat::zeros(g[e].size(), CV_32F);
        for (int c = 0; c < k && c < 3; ++c)
            sum += cv::abs(kept[c][e]) / float(k);
        f.push_back(sum);
    }
    for (int c = 0; c < k && c < 3; ++c)
        works[c] = ChannelWork{a[size_t(c)], b[size_t(c)], &g, &f, &kept[c]};
    runChannels(&CPyrFuser::fuseChannelWeighted, b);
    cv::merge(b, out);
}

void CPyrFuser::fuseChannelWeighted(ChannelWork& work)
{
    std::vector<cv::Mat> n;
    buildLaplacianPyramid(work.input, n);
    std::vector<cv::Mat>& k = *work.kept;
    const std::vector<cv::Mat>& g = *work.gray;
    const std::vector<cv::Mat>& f = *work.magnitudes;
    for (size_t e = 0; e < n.size() && e < k.size(); ++e) {
        const cv::Mat ag = cv::abs(g[e]);
        // With |g| = 0.3 and |f| = 0.1, w is 0.75. Where both are 0, kTiny keeps the divisor above
        // zero and w is 0, so the old coefficient stays.
        cv::Mat w = ag / (ag + cv::abs(f[e]) + kTiny);
        cv::Mat mixed = n[e].mul(w) + k[e].mul(1 - w);
        mixed.copyTo(k[e]);
    }
    collapsePyramid(k, work.output);
}

// ---- stack rule ------------------------------------------------------------------------------

void CStackFuser::reset(const cv::Mat& first) { keptImage = first.clone(); }

void CStackFuser::fuse(const cv::Mat& next, cv::Mat& out)
{
    if (keptImage.empty() || keptImage.size() != next.size())
        keptImage = next.clone();
    stackFuse(next, keptImage, out);
    keptImage = out.clone();
}

// Adds absolute Laplacians from the coarsest level to the finest, enlarging the running sum to
// each level's size. For 8-bit input one Laplacian is at most 4 * 255 = 1020, so eight levels stay
// within 8160 and fit 16 bits.
cv::Mat CStackFuser::focusMeasure(const cv::Mat& channel)
{
    std::vector<cv::Mat> p;
    cv::buildPyramid(channel, p, kLevels, cv::BORDER_DEFAULT);
    cv::Mat acc = cv::Mat::zeros(p.back().size(), CV_16S);
    for (int level = int(p.size()) - 1; level >= 0; --level) {
        cv::Mat resized, lap;
        cv::resize(acc, resized, p[size_t(level)].size(), 0, 0, cv::INTER_LINEAR);
        cv::Laplacian(p[size_t(level)], lap, CV_16S, 1);
        cv::add(resized, cv::abs(lap), acc, cv::noArray(), CV_16S);
    }
    return acc;
}

// Returns the lowest of 64 block means, or a tenth of the highest when they differ more than
// tenfold: means from 2 to 50 give 5, means from 4 to 20 give 4. It is never 0, since stackFuse
// divides by it.
int CStackFuser::noiseFloor(const cv::Mat& measure)
{
    const int bw = std::max(1, measure.cols / 8), bh = std::max(1, measure.rows / 8);
    double mn = 1e300, mx = -1e300;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const cv::Rect block(std::min(c * measure.cols / 8, measure.cols - bw),
                                 std::min(r * measure.rows / 8, measure.rows - bh), bw, bh);
            const double v = double(int16_t(cv::mean(measure(block))[0]));
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    if (mn < 2.2250738585072014e-308)
        mn = 1;
    const double v = mx / mn > 10 ? mx / 10 : mn;
    const int result = int(uint16_t(int64_t(v)));
    return result == 0 ? 1 : result;
}

void CStackFuser::blendByWeights(const cv::Mat& next, const cv::Mat& prev, const cv::Mat& weights, cv::Mat& out)
{
    out.create(next.size(), CV_8UC3);
    for (int y = 0; y < next.rows; ++y) {
        const uint8_t* n = next.ptr<uint8_t>(y);
        const uint8_t* p = prev.ptr<uint8_t>(y);
        const float* w = weights.ptr<float>(y);
        uint8_t* o = out.ptr<uint8_t>(y);
        for (int x = 0; x < next.cols; ++x)
            for (int c = 0; c < 3; ++c) {
                const float a = std::nearbyint(float(n[3 * x + c]) * w[x]);
                const float b = std::nearbyint(float(p[3 * x + c]) * (1.0f - w[x]));
                // The parts are rounded separately, so their sum can pass 255: at w = 0.5, 255
                // gives 127.5, rounded to 128 twice, and 256 is capped.
                o[3 * x + c] = uint8_t(std::min(a + b, 255.0f));
            }
    }
}

void CStackFuser::stackFuse(const cv::Mat& next, const cv::Mat& prev, cv::Mat& out)
{
    std::vector<cv::Mat> nc, pc;
    cv::split(next, nc);
    cv::split(prev, pc);
    cv::Mat fn = cv::Mat::zeros(next.size(), CV_16S), fp = cv::Mat::zeros(next.size(), CV_16S);
    for (size_t c = 0; c < nc.size(); ++c) {
        fn = cv::max(fn, focusMeasure(nc[c]));
        fp = cv::max(fp, focusMeasure(pc[c]));
    }
    const cv::Mat q = cv::max(fn, fp);
    const int g = noiseFloor(fn);
    cv::Mat w(next.size(), CV_32F);
    for (int y = 0; y < w.rows; ++y) {
        const int16_t* qr = q.ptr<int16_t>(y);
        const int16_t* nr = fn.ptr<int16_t>(y);
        const int16_t* pr = fp.ptr<int16_t>(y);
        float* wr = w.ptr<float>(y);
        for (int x = 0; x < w.cols; ++x) {
            // Integer division makes h a whole number: q = 7 and g = 5 give 14 / 5 = 2, so a gain
            // of 8. Only h = 0 gets the weak gain of 0.1.
            const float h = float((2 * qr[x]) / g);
            const float gain = h <= 0.5f ? 0.1f : h < 3.0f ? h * h * h : 81.0f;
            const int16_t diff = int16_t(pr[x] - nr[x]);
            // A sharper new pixel makes diff negative: gain 8 and diff -1 give a weight of about
            // 0.9997. Equal measures give 0.5.
            wr[x] = 1.0f / (1.0f + std::exp(gain * float(diff)));
        }
    }
    cv::GaussianBlur(w, w, cv::Size(3, 3), 1.0, 1.0, cv::BORDER_DEFAULT);
    blendByWeights(next, prev, w, out);
}
