// Live stitching: how far the current frame moved against the reference and
// how far to trust it. Coarse phase correlation on tenth-size images, ORB
// features inside one textured tile, a normalised template match to score
// the result, and a template search with sub-pixel centroid as fallback.
// All images are gray CV_32F frames of one size W x H.
#include "app/imagepro/livestitch/ZvProcessor.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Testing x is enough because the marker is set in both coordinates, and the exact comparison
// holds because 2^32 is a power of two and fits a float without rounding.
bool noShift(const cv::Point2f& p) { return p.x == kNoShift; }

// The least overlap, in reduced pixels, a wrapped candidate is scored on. A
// tenth of the reduced frame is enough from about 1200 pixels up; below, a
// strip of a few pixels correlates well by chance and a small frame (320 x
// 240: 32 x 24 reduced) would jump to a wrong candidate.
constexpr int kLeastOverlap = 12;

// Moves a w x h box at (x, y) inside a cols x rows image where the formulas'
// clamps leave it outside (small frames); the place is unchanged otherwise.
cv::Rect inside(int x, int y, int w, int h, int cols, int rows)
{
    // The size is cut first, so that cols - w and rows - h cannot be negative and std::clamp gets
    // a valid range. A 140 x 140 box at (200, 100) in a 320 x 240 image moves to (180, 100).
    w = std::min(w, cols);
    h = std::min(h, rows);
    return {std::clamp(x, 0, cols - w), std::clamp(y, 0, rows - h), w, h};
}

} // namespace

double CZvProcessor::estimateShift(const cv::Mat& cur, const cv::Mat& ref, double* dx, double* dy,
                                   double* meanCorrelation)
{
    cv::Mat smallRef;
    cv::resize(ref, smallRef, cv::Size(ref.cols / scaleDivisor, ref.rows / scaleDivisor), 0, 0, cv::INTER_LINEAR);
    double cx = 0, cy = 0;
    // Besides the coarse shift this sets templOrigin and searchOrigin, and perhaps the second
    // pair, which the rest of the method reads. The shift is a place in the reference minus the
    // place in the current frame, here in reduced pixels.
    coarseShift(cur, smallRef, &cx, &cy);
    const int w = cur.cols, h = cur.rows;
    const cv::Rect tileRect = inside(templOrigin.x, templOrigin.y, tileW, tileH, w, h);
    const cv::Mat t = cur(tileRect);
    const double px = scaleDivisor * cx + tileRect.x, py = scaleDivisor * cy + tileRect.y;
    double rx = px, ry = py;
    // Where the predicted tile would pass the border, the reference tile is cut further in. With w
    // = 640, tileW = 280, windowW = 360, cx = 30 and the tile at x = 100, px is 400 and rx becomes
    // 279. A feature shift of 121 then gives dx = 279 + 121 - 100 = 300.
    if (tileW + px > w)
        rx = w - windowW - 1;
    if (tileH + py > h)
        ry = h - windowH - 1;
    const cv::Rect refTile = inside(int(std::max(rx, 0.0)), int(std::max(ry, 0.0)), tileW, tileH, w, h);
    const cv::Point2f o = orbShift(t, ref(refTile));
    // The prediction itself is tested, not the clamped place: one outside the reference sends the
    // frame to the template search even if features matched.
    const bool valid = px >= 0 && px <= ref.cols && py >= 0 && py <= ref.rows && !noShift(o);
    // templateShift can only clear this flag, so it has to be set again for each frame.
    distinctPeak = true;
    if (valid) {
        // The feature shift is measured inside the reference tile where it
        // was cut: where the clamps moved it off the predicted place, that
        // move counts too (10 cx + o alone is off by it).
        *dx = refTile.x + o.x - tileRect.x;
        *dy = refTile.y + o.y - tileRect.y;
        // The margins leave the tile 20 pixels of play on each side, so a feature shift that is a
        // little off still finds its peak, in a result of 41 x 41 cells.
        const int span = tileW + 2 * marginX;
        int wx = std::max(int(tileRect.x + *dx - marginX), 0);
        if (span + wx > ref.cols)
            wx = ref.cols - span - 1;
        int wy = std::max(int(tileRect.y + *dy - marginY), 0);
        if (span + wy > ref.rows)
            wy = ref.rows - span - 1;
        cv::Mat result;
        cv::matchTemplate(ref(inside(wx, wy, span, span, w, h)), t, result, cv::TM_CCOEFF_NORMED);
        double score = 0;
        // The peak only grades the shift: its location is not read, and dx and dy stay as the
        // features gave them. The value stored as the mean is the sum scaled by the template side,
        // not divided by the number of cells.
        cv::minMaxLoc(result, nullptr, &score);
        *meanCorrelation = cv::sum(result)[0] * 1.3 / templW / templW * 0.25;
        return score;
    }
    auto [score, mean] = templateShift(cur, ref, dx, dy, &distinctPeak);
    // An origin of (0, 0) stands for no second candidate: coarseShift resets it, and
    // selectTemplate keeps a chosen origin at 5 or more. The second attempt overwrites score, mean
    // and shift without comparing them with the first.
    if (score < 0.5 && secondTemplOrigin != cv::Point(0, 0)) {
        templOrigin = secondTemplOrigin;
        searchOrigin = secondSearchOrigin;
        std::tie(score, mean) = templateShift(cur, ref, dx, dy, &distinctPeak);
    }
    *meanCorrelation = mean;
    return score;
}

double CZvProcessor::coarseShift(const cv::Mat& cur, const cv::Mat& smallRef, double* cx, double* cy)
{
    // Cleared for each frame, because the second pair is filled only after a weak correlation and
    // an old one would otherwise be tried.
    templOrigin = searchOrigin = secondTemplOrigin = secondSearchOrigin = cv::Point(0, 0);
    cv::Mat smallCur;
    cv::resize(cur, smallCur, cv::Size(cur.cols / scaleDivisor, cur.rows / scaleDivisor), 0, 0, cv::INTER_LINEAR);
    const int n = cv::getOptimalDFTSize(smallCur.cols), m = cv::getOptimalDFTSize(smallCur.rows);
    cv::Point2d s;
    if (n == smallCur.cols && m == smallCur.rows) {
        s = cv::phaseCorrelate(smallCur, smallRef);
    } else {
        cv::Mat a, b;
        // Padding reaches a size the Fourier transform handles fast: 102 rows grow to 108.
        // Repeating the edge pixels avoids the strong false edge that a black border would add to
        // both images.
        cv::copyMakeBorder(smallCur, a, 0, m - smallCur.rows, 0, n - smallCur.cols, cv::BORDER_REPLICATE);
        cv::copyMakeBorder(smallRef, b, 0, m - smallRef.rows, 0, n - smallRef.cols, cv::BORDER_REPLICATE);
        s = cv::phaseCorrelate(a, b);
    }
    const int px = int(std::lround(s.x)), py = int(std::lround(s.y));
    // The correlation peak wraps around: try the wrapped places too.
    double best = 0, second = 0;
    cv::Point bestAt(0, 0), secondAt(0, 0);
    // With n = 64 the offsets are -64, -32, 0, 32 and 64, so a raw peak at 50 is also tried at
    // -14, the same place one period away. The lower limit of 1 keeps the loops advancing.
    const int stepX = std::max(1, n / 2), stepY = std::max(1, m / 2);
    for (int ox = -n; ox <= n; ox += stepX)
        for (int oy = -m; oy <= m; oy += stepY) {
            const int x = px + ox, y = py + oy;
            const double v = overlapCorrelation(smallRef, smallCur, x, y);
            // The former best moves down to second place when it is beaten. Candidates that score
            // 0 never enter, so without any positive score the shift stays (0, 0).
            if (v > best) {
                second = best;
                secondAt = bestAt;
                best = v;
                bestAt = cv::Point(x, y);
            } else if (v > second) {
                second = v;
                secondAt = cv::Point(x, y);
            }
        }
    *cx = bestAt.x;
    *cy = bestAt.y;
    secondCoarse = cv::Point2d(secondAt);
    cv::Mat lap, energy;
    cv::Laplacian(smallCur, lap, CV_32F, 1);
    // The squared Laplacian measures texture, and its integral image gives the sum over a box from
    // four lookups. It is taken from the current frame because the tile is cut there, and it has
    // one row and one column more than the reduced image.
    cv::integral(lap.mul(lap), energy, CV_64F);
    const int fw = cur.cols, fh = cur.rows;
    const int x0 = int(std::floor(*cx)), y0 = int(std::floor(*cy));
    selectTemplate(energy, &fw, &fh, &x0, &y0, &templOrigin, &searchOrigin);
    // A clear winner needs no alternative; below 0.8 the runner-up gets its own template and
    // search window for the second attempt in estimateShift.
    if (best < 0.8) {
        const int x1 = int(std::floor(secondCoarse.x)), y1 = int(std::floor(secondCoarse.y));
        selectTemplate(energy, &fw, &fh, &x1, &y1, &secondTemplOrigin, &secondSearchOrigin);
    }
    return energy.at<double>(energy.rows - 1, energy.cols - 1);
}

double CZvProcessor::overlapCorrelation(const cv::Mat& a, const cv::Mat& b, int x, int y)
{
    const int w = b.cols - std::abs(x), h = b.rows - std::abs(y);
    // For 64 x 48 reduced images the limit is 12: a shift of 50 leaves 14 columns and is scored,
    // one of 53 leaves 11 and gives 0.
    if (std::min(w, h) < std::max({a.cols / 10, a.rows / 10, kLeastOverlap}))
        return 0;
    // A point at p in b lies at p + (x, y) in a. For x = 5 the overlap starts at column 5 of a and
    // column 0 of b; for x = -5 it is the other way round.
    const cv::Rect ra(std::max(x, 0), std::max(y, 0), w, h);
    const cv::Rect rb(x <= 0 ? -x : 0, y <= 0 ? -y : 0, w, h);
    if ((ra & cv::Rect(0, 0, a.cols, a.rows)) != ra)
        return 0;
    // Deviations from the mean, clipped to 0..255: a one-sided measure, not a signed correlation.
    cv::Mat da, db;
    // The conversion saturates, so pixels darker than the mean become 0 and just the brighter ones
    // count.
    cv::Mat(a(ra) - cv::mean(a(ra))).convertTo(da, CV_8U);
    cv::Mat(b(rb) - cv::mean(b(rb))).convertTo(db, CV_8U);
    const double denom = std::sqrt(db.dot(db) * da.dot(da));
    // A flat overlap has no deviations and a zero denominator, and it scores 0.
    return denom > 0 ? da.dot(db) / denom : 0;
}

void CZvProcessor::selectTemplate(const cv::Mat& energy, const int* width, const int* height, const int* x0,
                                  const int* y0, cv::Point* templateOrigin, cv::Point* searchOrigin) const
{
    const int bw = tileW > templW ? tileW / 10 : templW / 10;
    const int bh = tileH > templH ? tileH / 10 : templH / 10;
    // The ranges keep the box inside both images once it is shifted. With x0 = -5, x starts at 6,
    // which is column 1 in the reference. With x0 = 5, 65 energy columns and bw = 28, x ends at
    // 30, so the shifted box ends at 63.
    const int xFrom = *x0 <= 0 ? 1 - *x0 : 1;
    const int xTo = (*x0 <= 0 ? energy.cols - 2 : energy.cols - *x0 - 2) - bw;
    const int yFrom = *y0 <= 0 ? 1 - *y0 : 1;
    const int yTo = (*y0 <= 0 ? energy.rows - 2 : energy.rows - *y0 - 2) - bh;
    double best = 0;
    int bx = 0, by = 0;
    for (int x = xFrom; x <= xTo; ++x)
        for (int y = yFrom; y <= yTo; ++y) {
            if (x < 0 || y < 0 || x + bw >= energy.cols || y + bh >= energy.rows)
                continue;
            const double v = std::abs(energy.at<double>(y + bh, x + bw) + energy.at<double>(y, x)
                                      - energy.at<double>(y, x + bw) - energy.at<double>(y + bh, x));
            // If the overlap has no room for the box, or no texture, bx and by stay 0 and the
            // clamps below choose a place near the corner.
            if (v > best) {
                best = v;
                bx = x;
                by = y;
            }
        }
    // Back to full-size pixels, a few pixels clear of the border: for width 640 and bw = 28 the
    // largest origin is 354.
    templateOrigin->x = std::min(std::max(10 * bx, 5), *width - 10 * bw - 6);
    templateOrigin->y = std::min(std::max(10 * by, 5), *height - 10 * bh - 6);
    // The window is three template sides wide and starts one side before the predicted place,
    // which leaves a full side of play both ways. A template of 120 at 100 with x0 = 12 is
    // expected at 220, and the window runs from 100 to 460 unless the clamps move it.
    searchOrigin->x = std::min(std::max(templateOrigin->x + 10 * *x0 - templW, 0), *width - windowW - 1);
    searchOrigin->y = std::min(std::max(templateOrigin->y + 10 * *y0 - templH, 0), *height - windowH - 1);
}

std::pair<double, double> CZvProcessor::templateShift(const cv::Mat& cur, const cv::Mat& ref, double* dx, double* dy,
                                                      bool* distinct)
{
    const cv::Rect search = inside(searchOrigin.x, searchOrigin.y, windowW, windowH, ref.cols, ref.rows);
    const cv::Rect templ = inside(templOrigin.x, templOrigin.y, templW, templH, cur.cols, cur.rows);
    cv::Mat s;
    cv::matchTemplate(ref(search), cur(templ), s, cv::TM_CCOEFF_NORMED);
    cv::Point p;
    cv::minMaxLoc(s, nullptr, nullptr, nullptr, &p);
    double value = 0;
    // The centroid refines the whole-pixel peak. Its place counts from the search window, so the
    // shift adds the distance between the two rectangles. value stays 0, which tells
    // weightedCentroid not to write it.
    const cv::Point2d c = weightedCentroid(s, p, cv::Size(5, 5), &value);
    *dx = (search.x - templ.x) + c.x;
    *dy = (search.y - templ.y) + c.y;
    const double mean = cv::mean(s, s > 0)[0];
    // Read before the area around the peak is blanked below.
    const double peak = s.at<float>(p);
    // A second peak of about the same height: the match may be a repeat of the texture.
    const int bw = std::min(40, s.cols), bh = std::min(40, s.rows);
    // The blanked block is up to 40 x 40 and is pushed back inside at the far edges. With 241
    // columns and a peak at 230, left goes from 210 to 201 and the block ends at the last column.
    int left = std::max(p.x - 20, 0), top = std::max(p.y - 20, 0);
    if (p.x + 20 > s.cols)
        left = s.cols - bw;
    if (p.y + 20 > s.rows)
        top = s.rows - bh;
    s(cv::Rect(left, top, bw, bh)).setTo(0);
    double second = 0;
    cv::minMaxLoc(s, nullptr, &second);
    // Peaks of 0.85 and 0.78 are too close to tell apart, so classifyMatch then needs persistence
    // to accept. At 0.96 or above the match is trusted despite a rival.
    if (std::abs(second - peak) < 0.12 && peak < 0.96)
        *distinct = false;
    return {peak, mean};
}

cv::Point2d CZvProcessor::weightedCentroid(const cv::Mat& src, cv::Point center, cv::Size window, double* peak)
{
    if (src.type() != CV_32FC1)
        cv::error(cv::Error::StsAssert, "CV_32FC1 == src.type()", "CZvProcessor::weightedCentroid", __FILE__,
                  __LINE__);
    const int r0 = std::max(center.y - window.height / 2, 0), r1 = std::min(src.rows - 1, center.y + window.height / 2);
    const int c0 = std::max(center.x - window.width / 2, 0), c1 = std::min(src.cols - 1, center.x + window.width / 2);
    // The tiny start value keeps the division defined when all cells are 0. Weights of 0.5, 1.0
    // and 0.8 at x = 10, 11 and 12 give 25.6 / 2.3, about 11.13.
    double s = 2.220446049250313e-16, sx = 0, sy = 0;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
            const double v = src.at<float>(y, x);
            s += v;
            sx += x * v;
            sy += y * v;
        }
    // peak is in and out: it receives the window average only if the caller passes a non-zero
    // value.
    if (peak && *peak != 0)
        *peak = s / double(window.area());
    return {sx / s, sy / s};
}

cv::Point2f CZvProcessor::orbShift(const cv::Mat& tile, const cv::Mat& roi)
{
    const cv::Point2f none(kNoShift, kNoShift);
    if (tile.empty() || roi.empty())
        return none;
    cv::Mat a, b;
    tile.convertTo(a, CV_8U);
    roi.convertTo(b, CV_8U);
    std::vector<cv::KeyPoint> ka, kb;
    cv::FAST(a, ka, adaptiveFastThreshold(a), true, cv::FastFeatureDetector::TYPE_9_16);
    cv::FAST(b, kb, adaptiveFastThreshold(b), true, cv::FastFeatureDetector::TYPE_9_16);
    cv::Mat da, db;
    // compute may drop corners too near the border for a descriptor, so ka and kb are read only
    // afterwards, when their indices agree with the descriptor rows.
    detector->compute(a, ka, da);
    detector->compute(b, kb, db);
    if (ka.empty() || kb.empty() || da.empty() || db.empty())
        return none;
    std::vector<std::vector<cv::DMatch>> matches;
    matcher->knnMatch(da, db, matches, 2);
    std::vector<cv::Point2f> p, q;
    for (const auto& l : matches)
        if (l.size() == 2 && l[0].distance / l[1].distance <= 0.65f) {
            p.push_back(ka[size_t(l[0].queryIdx)].pt);
            q.push_back(kb[size_t(l[0].trainIdx)].pt);
        }
    const int kept = int(p.size());
    const double outlierFraction = matches.empty() ? 1.0 : 1.0 - double(kept) / double(matches.size());
    if (kept <= leastGoodMatches)
        return none;
    if (kept >= filterLimit)
        return chainConsensus(p, q, p, q, &chainLong, &outlierFraction);
    // Keep the matches whose displacement agrees with most of seven others.
    std::vector<cv::Point2f> fp, fq;
    for (int i = 0; i < kept; ++i) {
        int disagree = 0;
        for (int k = 1; k <= 7; ++k) {
            // Near the end of the list the partners come from its start: with 30 matches, i = 28
            // is compared with 29 and then with 2 to 7. More than 20 matches are present here, so
            // j never equals i.
            const int j = i + k < kept ? i + k : k;
            const cv::Point2f a1 = p[size_t(i)] - p[size_t(j)], b1 = q[size_t(i)] - q[size_t(j)];
            const float dot = a1.dot(b1);
            const double len = std::max(std::hypot(a1.x, a1.y), std::hypot(b1.x, b1.y));
            // This is 1 for equal vectors and falls with both angle and length difference. (10, 0)
            // against (8, 0) gives 0.8 and agrees; against (6, 0) it gives 0.6 and does not.
            // Coinciding points give 0 and count as disagreement.
            const double c = len > 0 ? dot / (len * len) : 0;
            if (c <= 0.7)
                ++disagree;
        }
        if (disagree < 4) {
            fp.push_back(p[size_t(i)]);
            fq.push_back(q[size_t(i)]);
        }
    }
    if (int(fp.size()) < chainShort)
        return none;
    // The estimate comes from the filtered matches, but it is checked against the mean of the
    // unfiltered ones.
    return chainConsensus(fp, fq, p, q, &chainShort, &outlierFraction);
}

cv::Point2f CZvProcessor::chainConsensus(const std::vector<cv::Point2f>& first, const std::vector<cv::Point2f>& second,
                                         const std::vector<cv::Point2f>& allFirst,
                                         const std::vector<cv::Point2f>& allSecond, const int* chainLength,
                                         const double* outlierFraction) const
{
    const cv::Point2f none(kNoShift, kNoShift);
    const size_t n = first.size();
    const int length = *chainLength;
    if (n == 0 || length < 1)
        return none;
    // Seeded per call with a fixed value: the same matches give the same estimate.
    std::mt19937 rng(uint32_t(n * 2654435761u));
    std::uniform_int_distribution<size_t> pick(0, n - 1);
    double bestError = 4294967295.0;
    cv::Point2f estimate = none;
    // With a single match each pick would equal prev, steps would not grow and the chain loop
    // would not end.
    const bool distinctIndices = n > 1;
    for (int it = 0; it < consensusIterations; ++it) {
        size_t prev = pick(rng);
        double error = 0;
        cv::Point2f sum = second[prev] - first[prev];
        int steps = 0;
        // A chain of L links: each adds one displacement and the mismatch of its length in both images.
        while (distinctIndices && steps < length - 1) {
            const size_t j = pick(rng);
            const cv::Point2f a = first[j] - first[prev], b = second[j] - second[prev];
            // A pure shift keeps distances between points, so correct pairs add almost nothing,
            // while lengths of 50 and 53 add 3. The chain with the smallest total is taken as the
            // one freest of wrong matches.
            error += std::abs(std::hypot(a.x, a.y) - std::hypot(b.x, b.y));
            sum += second[j] - first[j];
            if (j != prev)
                ++steps;
            prev = j;
        }
        if (error < bestError) {
            bestError = error;
            estimate = sum / float(length);
        }
    }
    // The allowance grows with the chain: 21 pixels in total for 30 links, 14 for 20.
    if (bestError > 0.7 * length)
        return none;
    cv::Point2f mean(0, 0);
    for (size_t i = 0; i < allFirst.size(); ++i)
        mean += allSecond[i] - allFirst[i];
    mean /= float(std::max<size_t>(1, allFirst.size()));
    constexpr float kTiny = 1.1754943508222875e-38f;
    float hx = std::abs(mean.x - estimate.x), hy = std::abs(mean.y - estimate.y);
    // Differences up to 0.6 pixels count as none; larger ones are taken relative to the estimate,
    // and kTiny avoids dividing by zero. An estimate of 40 against a mean of 42 gives 0.05. With
    // an outlier fraction of 0.3 the score is 0.76 + 0.14 = 0.90 and the estimate stands.
    hx = hx > 0.6f ? hx / (std::abs(estimate.x) + kTiny) : 0.0f;
    hy = hy > 0.6f ? hy / (std::abs(estimate.y) + kTiny) : 0.0f;
    const double score = (1.0 - std::max(hx, hy)) * 0.8 + (1.0 - *outlierFraction) * 0.2;
    return score < 0.8 ? none : estimate;
}

int CZvProcessor::adaptiveFastThreshold(const cv::Mat& tile)
{
    // The images are compared with themselves moved by 3 pixels, the radius of the FAST circle, so
    // the square must be 3 smaller than the tile to stay inside.
    const int n = std::min(tile.cols, tile.rows) - 3;
    if (n <= 0)
        return 3;
    cv::Mat image;
    tile.convertTo(image, CV_32F);
    cv::Mat d1, d2, d;
    cv::absdiff(image(cv::Rect(0, 0, n, n)), image(cv::Rect(3, 0, n, n)), d1);
    cv::absdiff(image(cv::Rect(0, 0, n, n)), image(cv::Rect(0, 3, n, n)), d2);
    cv::addWeighted(d1, 0.5, d2, 0.5, 0, d);
    cv::Mat hist;
    const int bins = 256;
    const float range[] = {0, 255};
    const float* ranges[] = {range};
    const int channels = 0;
    cv::calcHist(&d, 1, &channels, cv::Mat(), hist, 1, &bins, ranges);
    int t = int(std::lround(cv::mean(d)[0]));
    // Iterative two-class threshold; bounded, since it may also cycle between two values.
    for (int round = 0; t < 30 && round < 256; ++round) {
        // Tiny start values make an empty class average 1 instead of 0 / 0; beside real counts
        // they vanish.
        float hiSum = 1.1754943508222875e-38f, hiW = 1.1754943508222875e-38f;
        float loSum = 1.1754943508222875e-38f, loW = 1.1754943508222875e-38f;
        for (int i = 0; i < bins; ++i) {
            const float h = hist.at<float>(i);
            if (i > t) {
                hiSum += float(i) * h;
                hiW += h;
            } else {
                loSum += float(i) * h;
                loW += h;
            }
        }
        // The new threshold lies midway between the class averages: 4 and 30 give 17. Equal values
        // in two rounds mean it has settled.
        const int next = int(std::lround((hiSum / hiW + loSum / loW) * 0.5f));
        if (next == t)
            break;
        t = next;
    }
    // Kept within 3 to 30: t = 17 gives 12, t = 2 gives 3 and t = 60, which skips the loop, gives
    // 30.
    return std::max(std::min(int(std::lround(0.7 * t)), 30), 3);
}
