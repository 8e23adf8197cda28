/*
 * Plays the device end of a USB camera: control() logs a request, applies the fault switches and
 * has handle() answer it under mutex_, while bulkIn() serves queued pipe packets first and then
 * the frame stream. Register writes are stored and passed on to the sensor, lens, processor and
 * I/O lines, and the sensor's listeners in turn set the stream's frame size and frame budget. The
 * stream calls back for pixels, frame time, trailer and exposure events. Code that raises events
 * or calls the host takes mutex_ itself, so handle() leaves pending flags that control() acts on
 * once the lock is released. EEPROM, defect area and flash are mirrored into a folder that lives
 * as long as the camera.
 */
#include "sim/usb/SimUsbCamera.h"
#include "sdk/usb/SensorRegisters.h"
#include "sdk/usb/ModelIds.h"
#include "sdk/usb/CameraRows.h"
#include "sdk/usb/UsbProtocol.h"
#include "sdk/usb/IspRegisters.h"
#include "platform/time/Clock.h"
#include "sim/SimEnv.h"
#include "sim/scene/Scene.h"
#include "sim/scene/SensorRender.h"
#include "sim/usb/SimColourPatch.h"
#include "sim/usb/SimSensorReadout.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace zedra::sim {

namespace fs = std::filesystem;
using plat::GadgetReply;
using plat::UsbSetup;
namespace up = zedra::usbproto;

namespace {

// Shared by the whole process, so cameras created without a serial of their own get different
// ones; being atomic, it also holds when several threads build cameras.
std::atomic<uint32_t> g_serialNo{0};

// Hardware-event codes the host enables, and the pipe their packets go out on.
constexpr uint16_t kHwExpoStart = 0x4000, kHwExpoStop = 0x4001, kHwTriggerIn = 0x4004;
// The bare pipe number: the host reads it as endpoint 0x82, so comparisons in this code add the
// direction bit 0x80.
constexpr uint8_t kEventPipe = 2;

// Picks the root in the order explicit base, ZEDRA_SIM_DIR, ZEDRA_TEST_TMP, system temporary
// folder. An empty result means no folder could be made; saveFile() and the destructor check for
// that and do nothing.
std::string makeFolder(const std::string& base) {
    std::string root = base;
    if (root.empty()) {
        if (const char* d = std::getenv("ZEDRA_SIM_DIR")) root = d;
        else if (const char* t = std::getenv("ZEDRA_TEST_TMP")) root = t;
        else root = fs::temp_directory_path().string();
    }
    static std::atomic<uint32_t> counter{0};
    std::error_code ec;
    fs::create_directories(root, ec);
    // create_directory answers false without an error when the name already exists, for instance
    // left by an earlier process with the same id; the next counter value is then tried. A false
    // with an error ends the loop, which would otherwise spin for good on an unwritable root.
    for (;;) {
        fs::path p = fs::path(root) / ("zedra-sim-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        if (fs::create_directory(p, ec)) return p.string();
        if (ec) return {}; // memory then lives in RAM only
    }
}

// The first product id listed for the row, or 0 for a row outside 1..kRegisteredRows. The
// constructor uses it when the options name no product id.
uint16_t pidOfRow(int row) {
    if (row < 1 || row > up::kRegisteredRows) return 0;
    return up::kRowPids[size_t(row)][0];
}

} // namespace

SimUsbCamera::SimUsbCamera(int row) : SimUsbCamera(row, Options{}) {}

// Builds the optional parts, then the memories, then the stream, and connects the callbacks last.
// The sensor's listeners use stream_ directly, so stream_ has to exist before they are set.
// sensor_, io_, lens_ and jtag_ may stay null and are tested wherever they are used.
SimUsbCamera::SimUsbCamera(int row, Options opts)
    : row_(row), pid_(opts.productId ? opts.productId : pidOfRow(row)), opts_(std::move(opts)) {
    if (opts_.sensorModel)
        sensor_ = SimSensor::forRow(row_, pid_, opts_.revision, opts_.sensorVariant, opts_.fpgaVersion);
    processor_ = std::make_unique<SimCameraProcessor>(row_);
    if (opts_.ioLines) io_ = std::make_unique<SimIoLines>(std::min<uint32_t>(opts_.ioLines, 4));
    // The lens sends its events through the hardware-event path, so they reach the host only for
    // codes it has enabled. It asks for the focus setting through knobs() when it needs it, so a
    // change of the scene knobs takes effect without telling the lens.
    if (opts_.lens)
        lens_ = std::make_unique<SimLens>([this](uint16_t code, std::vector<uint8_t> p) { raiseHwEvent(code, std::move(p)); },
                                          [this] {
                                              uint64_t since = 0;
                                              return knobs(&since).focusUm;
                                          });
    if (opts_.jtagFpga) jtag_ = std::make_unique<SimJtagBridge>();
    // Triggered frames come from the I/O lines when the camera has them, else
    // from the Sony control logic's own software pulse.
    if (sensor_) sensor_->setIoLineTriggers(io_ != nullptr);
    folder_ = makeFolder(opts_.folderBase);
    eeprom_.assign(opts_.eepromSize, 0xFF);
    // A small factory defect block followed by the serial number.
    std::string serial = opts_.serial;
    // Without a given serial, one is made of a fixed prefix, two digits of the row and a
    // four-digit running number: row 21 as the first such camera of the process gives
    // ZS261216210000. The number repeats after 10000 cameras.
    if (serial.empty()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "ZS261216%02d%04u", row_ % 100, g_serialNo++ % 10000);
        serial = buf;
    }
    // The block is 16 bytes long and says so in its first four bytes; the serial starts right
    // behind it, at offset 16. The area is zero-filled and at most kSerialMax - 1 characters are
    // copied, so a serial that is too long is cut and still ends in a zero byte.
    const uint32_t blockLen = 16;
    defect_.assign(blockLen + up::kSerialMax, 0);
    std::memcpy(defect_.data(), &blockLen, 4);
    defect_[4] = '2';
    std::memcpy(defect_.data() + blockLen, serial.data(), std::min<size_t>(serial.size(), up::kSerialMax - 1));
    saveFile("eeprom.bin", eeprom_);
    saveFile("defect.bin", defect_);
    // Frames of the row's first resolution, one byte a pixel, until a sensor
    // model programs another geometry.
    stream_ = SimFrameStream::create([this] { notifyHost(); });
    stream_->setBridgeFraming(opts_.bridgeFraming || (sensor_ && sensor_->bridged()));
    if (sensor_) {
        // Frames follow what the host programmed, trailer bytes included; a
        // frame is a byte stream here, so it is given as one row of bytes.
        sensor_->setGeometryListener([this](const FrameGeometry& g) { stream_->setGeometry(g.frameBytes(), 1, 1); });
        // A Sony camera starts with a budget of 0, so starting the stream alone releases no frame;
        // the run control has to grant some first.
        if (sensor_->dialect() == SimSensor::Dialect::Sony) {
            // The control logic counts the frames it lets out and ends each with a trailer.
            stream_->setFrameBudget(0);
            // With add set the count tops up what is left, as a trigger does; otherwise it
            // replaces the budget, where -1 means free running and 0 stops the frames.
            sensor_->setRunListener([this](int64_t frames, bool add) {
                if (add) stream_->addFrames(uint32_t(frames));
                else stream_->setFrameBudget(frames);
            });
            // writeExposureSums() reads the pixels back out of data, so the finisher has to run on
            // a frame that is already rendered.
            stream_->setFrameFinisher([this](uint32_t, uint8_t* data, uint32_t size) {
                sensor_->finishFrame(data, size);
                writeExposureSums(data, size);
            });
        }
    }
    for (const auto& r : models::kCameraRows)
        if (r.row == row_) {
            stream_->setGeometry(r.res[0].width, r.res[0].height, 1);
            // Entries without a width or a rate are skipped, which also keeps the division from
            // meeting a zero. Each pair is pixel count and microseconds per frame: 25 frames a
            // second are stored as 40000. frameTimeUs() looks the rate up by that count.
            for (const auto& res : r.res)
                if (res.width && res.fps) nominalFrames_.push_back({res.width * res.height, 1000000 / res.fps});
            defaultExposureUs_ = r.expodef;
            // The FPGA of the cameras with a control processor answers its
            // version, and the cooling micro-controller its own.
            if (r.cls >= 24) regs_[ispreg::kFpgaVersion] = 0x0612;
            if (r.flag & (mflag::kFan | mflag::kTec)) {
                regs_[ispreg::kMcuVersion[0]] = 0x0201; // 1.2
                regs_[ispreg::kMcuVersion[1]] = 0x1805; // .5, 2024
                regs_[ispreg::kMcuVersion[2]] = 0x0F03; // March 15th
            }
        }
    stream_->setFrameRenderer([this](uint32_t frame, uint8_t* out, uint32_t w, uint32_t h, uint32_t bpp) {
        return renderScene(frame, out, w, h, bpp);
    });
    stream_->setFrameTime([this] { return frameTimeUs(); });
    // The event packet is one byte for start (1) or stop (2) and the frame number in four bytes,
    // low byte first: the start of frame 0x010203 goes out as 1, 3, 2, 1, 0. The I/O lines hear
    // only of the start.
    stream_->setExposureListener([this](bool start, uint32_t frame) {
        if (start && io_) io_->frameExposed();
        raiseHwEvent(start ? kHwExpoStart : kHwExpoStop,
                     {uint8_t(start ? 1 : 2), uint8_t(frame), uint8_t(frame >> 8), uint8_t(frame >> 16), uint8_t(frame >> 24)});
    });
}

// Pins knobs for this camera alone; an empty optional returns it to the process-wide ones. The
// time stamp is the zero point of the scene's motion, so setting knobs again restarts the view
// from its beginning.
void SimUsbCamera::setSceneKnobs(std::optional<scene::SceneKnobs> knobs) {
    std::lock_guard lock(knobMutex_);
    knobs_ = std::move(knobs);
    knobsSince_ = plat::nowMs();
}

// The camera's own knobs when a test pinned them, else the process's (after
// a look at the control file, so a knob written there shows at once).
scene::SceneKnobs SimUsbCamera::knobs(uint64_t* sinceMs) {
    {
        // The lock covers just the look at the pinned knobs and is gone before the control file is
        // read.
        std::lock_guard lock(knobMutex_);
        if (knobs_) {
            *sinceMs = knobsSince_;
            return *knobs_;
        }
    }
    syncKnobsFromControlFile();
    return scene::sceneKnobs(sinceMs);
}

// Microseconds from one frame to the next, or 0 when the pacing knob is off. What the sensor's
// registers program comes first; the table's nominal rate is the fallback for a camera without a
// sensor model or a readout without timing.
uint32_t SimUsbCamera::frameTimeUs() {
    uint64_t since;
    if (!knobs(&since).pacing) return 0;
    if (sensor_) {
        const SensorReadout r = sensorReadout(*sensor_, row_, pid_);
        // The cap of 4e9 keeps the conversion within 32 bits, whose largest value is 4294967295; a
        // very long exposure would otherwise overflow it.
        if (r.frameUs > 0) return uint32_t(std::min(r.frameUs, 4e9));
    }
    // The model's nominal rate of the resolution streamed; another size takes
    // the time of the first resolution scaled by its bytes.
    const uint32_t bytes = stream_->frameBytes();
    if (nominalFrames_.empty() || !bytes) return 10000;
    // Compares pixel counts with bytes, so a match means one byte a pixel and no trailer. Other
    // frames go on to the scaling below.
    for (const auto& [pixels, us] : nominalFrames_)
        if (pixels == bytes) return us;
    // Example: with a first resolution of 1000000 pixels at 40000 us, a frame of 500000 bytes
    // takes 20000 us and one of 2000000 bytes takes 80000 us. The lower bound stops a tiny window
    // from asking for more than 1000 frames a second.
    const double scaled = double(nominalFrames_[0].second) * bytes / nominalFrames_[0].first;
    return uint32_t(std::clamp(scaled, 1000.0, 4e9));
}

// The frame the programmed sensor sends: its window, bit depth, exposure and
// colour gains, the row's colour filter; the trailer bytes are zero.
bool SimUsbCamera::renderScene(uint32_t frame, uint8_t* out, uint32_t w, uint32_t h, uint32_t bpp) {
    uint64_t since;
    const scene::SceneKnobs k = knobs(&since);
    // Answering false hands the frame back undrawn; the same happens below for a sensor that has
    // no window yet.
    if (k.stripes) return false;
    scene::SensorFrame f;
    uint32_t trailer = 0;
    f.exposureUs = defaultExposureUs_;
    if (sensor_) {
        const FrameGeometry g = sensor_->frameGeometry();
        if (!g.programmed) return false;
        const SensorReadout r = sensorReadout(*sensor_, row_, pid_);
        f.width = g.width;
        f.height = g.height;
        // The scene knows one reduction factor and a flag for how it is reached. Binning 1 with
        // skipping 2 gives a factor of 2 with skip set; binning 2 without skipping gives the same
        // factor with skip clear.
        f.bin = std::max<uint32_t>(1, std::max(g.binning, g.skip));
        f.skip = g.skip > 1;
        f.bitDepth = g.bitDepth;
        // A readout without a frame time carries no usable exposure either, so the row's default
        // exposure and the unchanged gains stay in force.
        if (r.frameUs > 0) {
            f.exposureUs = r.exposureUs;
            f.channelGain = r.gain;
        }
        trailer = g.trailerBytes;
    } else {
        // No sensor here: the stream's geometry; two bytes a sample carry 12 bits.
        f.width = w;
        f.height = h;
        f.bitDepth = bpp > 1 ? 12 : 8;
    }
    f.format = f.bitDepth > 8 ? scene::PixelFormat::Raw16 : scene::PixelFormat::Raw8;
    // The area of the sensor that the output covers: 640 output columns at factor 2 span 1280
    // sensor columns, so a binned frame shows the same field of view as the full one.
    f.sensorWidth = f.width * f.bin;
    f.sensorHeight = f.height * f.bin;
    f.cfa = simBayerPattern(row_);
    f.noise = k.noise;
    ambientC_ = k.temperatureC;
    f.temperatureC = k.temperatureC;
    {
        // A cooled sensor is as warm as its cooler keeps it; the camera's
        // processor applies its white-balance gains when both are on.
        std::lock_guard lock(mutex_);
        if (processor_->hasCooler()) f.temperatureC = processor_->temperatureC(plat::nowMs(), k.temperatureC);
        // Looks up without inserting: regs_[r] would create an entry, and elsewhere the presence
        // of an entry means that the host wrote the register.
        auto reg = [&](uint16_t r) { return regs_.count(r) ? regs_.at(r) : uint16_t(0); };
        // The white-balance registers count in 256ths, so 384 multiplies a channel by 1.5. A
        // register that is 0 or was not written leaves its channel alone instead of turning it
        // black.
        if (reg(ispreg::kEnable) == 1 && reg(ispreg::kWbOn) == 1)
            for (int c = 0; c < 3; ++c)
                if (const uint16_t g = reg(ispreg::kWb[c])) f.channelGain[size_t(c)] *= float(g) / 256.0f;
    }
    // The shift binds tighter than the XOR, so the row lands in the upper 32 bits. The scene
    // itself is fetched below with the plain seed, so different models look at the same scene with
    // different sensor noise.
    f.seed = k.seed ^ uint64_t(row_) << 32; // each model's sensor has a fixed pattern of its own
    f.frame = frame;
    const scene::View view = k.viewAt(double(plat::nowMs() - since) / 1000);
    const uint64_t pixels = scene::frameBytes(f), want = uint64_t(w) * h * bpp;
    // The stream and the sensor agree on the size but for a window changing
    // under way; then the frame is drawn aside and cut to the stream's size.
    uint8_t* dst = out;
    // If the sensor now sends 1000 bytes and the stream wants 1200, the 1000 are copied and the
    // last 200 zeroed; if it wants 800, the copy is cut there. Drawing straight into out would
    // overrun it in the second case.
    if (pixels + trailer != want) {
        scratch_.resize(pixels + trailer);
        dst = scratch_.data();
    }
    if (!scene::renderFrame(*scene::Scene::shared(k.seed), view, f, scene::SensorModel{}, dst)) return false;
    std::memset(dst + pixels, 0, trailer);
    if (dst != out) {
        const uint64_t n = std::min<uint64_t>(want, pixels + trailer);
        std::memcpy(out, dst, n);
        std::memset(out + n, 0, want - n);
    }
    return true;
}

// The processor of the Sony cameras with the second control-logic map and
// after (rows 38-43) sums each colour over the exposure statistics window
// (0x7200 x / 4, 0x7400 y counted from the bottom, 0x7600 width / 4, 0x7800
// height; the centre fifth until the host writes one) at the sensor's 12 bits,
// each pixel counting with the colour of its own 2 x 2 cell (red and blue x 4,
// green x 2), and sends the three sums as 64-bit numbers right behind the pixels.
void SimUsbCamera::writeExposureSums(uint8_t* data, uint32_t size) {
    if (row_ < 38 || row_ > 43 || !sensor_) return;
    const FrameGeometry g = sensor_->frameGeometry();
    const bool wide = g.bitDepth > 8;
    const uint64_t pixelBytes = uint64_t(g.width) * g.height * (wide ? 2 : 1);
    // The three sums take 24 bytes. A trailer or a buffer too short for them leaves the frame
    // untouched, which also covers a frame rendered for an older window size.
    if (!g.programmed || g.trailerBytes < 24 || size < pixelBytes + 24) return;
    const int64_t W = g.width, H = g.height;
    // For a 1000 x 500 frame this gives x = 400, w = 200, h = 100 and fromBottom = 200, which the
    // conversion below turns into columns 400 to 599 and rows 200 to 299.
    int64_t x = 2 * W / 5, w = W / 5, h = H / 5, fromBottom = H - 2 * H / 5 - h;
    {
        std::lock_guard lock(mutex_);
        // The first register alone decides whether the host has set a window. Registers still
        // missing then read as 0, so without a width or height the window is empty and the sums
        // are 0.
        if (regs_.count(ispreg::kAeRect[0])) {
            x = 4 * int64_t(regs_[ispreg::kAeRect[0]]);
            fromBottom = regs_[ispreg::kAeRect[1]];
            w = 4 * int64_t(regs_[ispreg::kAeRect[2]]);
            h = regs_[ispreg::kAeRect[3]];
        }
    }
    // Clamping keeps the loops inside the image whatever the host wrote: x = 900 with w = 200 on
    // 1000 columns sums 900 to 999, and a window wholly outside comes out empty.
    const int64_t x0 = std::clamp<int64_t>(x, 0, W), x1 = std::clamp<int64_t>(x + w, x0, W);
    const int64_t y1 = std::clamp<int64_t>(H - fromBottom, 0, H), y0 = std::clamp<int64_t>(y1 - h, 0, y1);
    const int cfa = simBayerPattern(row_);
    // Brings samples to 12 bits: 8-bit data is multiplied by 16, 10-bit data by 4 and 12-bit data
    // by 1. Depths above 12 are treated as 12, since a negative shift would be undefined.
    const int64_t scale = wide ? int64_t(1) << (12 - std::min<int>(g.bitDepth, 12)) : 16;
    // A 2 x 2 cell holds one red, one blue and two green pixels, so these weights make the colours
    // comparable: a uniform value v gives 4v for each of the three, which is v for every pixel of
    // the cell.
    static const int64_t kWeight[3] = {4, 2, 4};
    int64_t sums[3] = {0, 0, 0};
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t xx = x0; xx < x1; ++xx) {
            const uint64_t i = uint64_t(y * W + xx);
            const int64_t v = wide ? int64_t(data[2 * i] | data[2 * i + 1] << 8) : int64_t(data[i]);
            const int c = cfa < 0 ? 1 : scene::cfaChannel(cfa, uint32_t(xx), uint32_t(y));
            sums[c] += v * kWeight[c] * scale;
        }
    if (cfa < 0) sums[0] = sums[2] = sums[1]; // a monochrome sensor: one grey
    // Low byte first, red, green, blue. Writing byte by byte gives the same layout on a host of
    // either byte order and needs no alignment behind the pixels.
    for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 8; ++b) data[pixelBytes + uint64_t(8 * c + b)] = uint8_t(uint64_t(sums[c]) >> (8 * b));
}

bool SimUsbCamera::hwEventEnabled(uint16_t code) const {
    std::lock_guard lock(mutex_);
    auto it = hwEvents_.find(code);
    return it != hwEvents_.end() && it->second;
}

void SimUsbCamera::triggerIn() { raiseHwEvent(kHwTriggerIn, {4}); }

// Releases frames and reports the trigger; a line change that releases nothing raises no event.
// Call it without mutex_, because the event path locks it.
void SimUsbCamera::fireTriggers(uint32_t frames) {
    if (!frames) return;
    stream_->trigger(frames);
    triggerIn();
}

void SimUsbCamera::ioInput(uint32_t line, bool high) {
    if (io_) fireTriggers(io_->setInput(line, high));
}

void SimUsbCamera::ioPulse(uint32_t line, uint32_t widthUs) {
    if (io_) fireTriggers(io_->pulse(line, widthUs));
}

// An event the host has not enabled is dropped, not kept for later. Both calls here take mutex_,
// which is why handle() sets triggerInPending_ instead of coming here.
void SimUsbCamera::raiseHwEvent(uint16_t code, std::vector<uint8_t> packet) {
    if (hwEventEnabled(code)) pushPipeData(kEventPipe, packet);
}

// The stream is shut down first because its callbacks use this object, its sensor and its
// registers. Then the folder goes, with errors ignored so that nothing is thrown from a
// destructor.
SimUsbCamera::~SimUsbCamera() {
    stream_->shutdown();
    if (!folder_.empty()) {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
}

// Rewrites the whole file on each change. Once the camera is running, its callers hold mutex_, so
// two saves of the same memory cannot interleave.
void SimUsbCamera::saveFile(const char* name, const std::vector<uint8_t>& bytes) const {
    if (folder_.empty()) return;
    std::ofstream f(fs::path(folder_) / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<SimRequest> SimUsbCamera::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

void SimUsbCamera::clearRequests() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

bool SimUsbCamera::sessionOpen() const {
    std::lock_guard lock(mutex_);
    return session_;
}

uint16_t SimUsbCamera::linkKey() const {
    std::lock_guard lock(mutex_);
    return key_;
}

uint16_t SimUsbCamera::mask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

uint16_t SimUsbCamera::reg(uint16_t r) const {
    std::lock_guard lock(mutex_);
    auto it = regs_.find(r);
    return it == regs_.end() ? 0 : it->second;
}

// Sets the stored value only. Sensor, lens, processor and I/O lines are not told, unlike with a
// register write from the host.
void SimUsbCamera::setReg(uint16_t r, uint16_t v) {
    std::lock_guard lock(mutex_);
    regs_[r] = v;
}

std::vector<uint16_t> SimUsbCamera::gammaTable() const {
    std::lock_guard lock(mutex_);
    return processor_->gamma();
}

uint32_t SimUsbCamera::gammaBlocks() const {
    std::lock_guard lock(mutex_);
    return processor_->gammaBlocks();
}

std::optional<std::array<std::pair<uint16_t, uint16_t>, 17>> SimUsbCamera::levelRangeRecord() const {
    std::lock_guard lock(mutex_);
    return processor_->levelRange();
}

// The temperature is worked out for the moment of the call from the ambient value that
// renderScene() last recorded, so a changed temperature knob shows here after a further frame was
// drawn.
SimUsbCamera::Cooling SimUsbCamera::cooling() const {
    std::lock_guard lock(mutex_);
    Cooling c;
    c.coolerOn = processor_->coolerOn();
    c.fanOn = processor_->fanOn();
    c.heaterOn = processor_->heaterOn();
    c.targetTenths = processor_->targetTenths();
    c.heaterValue = processor_->heaterValue();
    c.temperatureC = processor_->temperatureC(plat::nowMs(), ambientC_);
    return c;
}

// The short-EEPROM fault limits the size answer as well as reads and writes to 16 bytes, while the
// stored memory keeps its full size and comes back when the fault is cleared.
uint32_t SimUsbCamera::eepromCapacity() const {
    return faults_.shortEeprom ? std::min<uint32_t>(16, uint32_t(eeprom_.size())) : uint32_t(eeprom_.size());
}

std::vector<uint8_t> SimUsbCamera::eeprom() const {
    std::lock_guard lock(mutex_);
    return eeprom_;
}

// Bytes past the end of the memory are dropped; it does not grow. The short-EEPROM fault does not
// apply to this direct access.
void SimUsbCamera::setEeprom(uint32_t addr, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < bytes.size() && addr + i < eeprom_.size(); ++i) eeprom_[addr + i] = bytes[i];
    saveFile("eeprom.bin", eeprom_);
}

std::vector<uint8_t> SimUsbCamera::defectArea(uint32_t addr, uint32_t len) const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> r(len, 0);
    for (uint32_t i = 0; i < len && size_t(addr) + i < defect_.size(); ++i) r[i] = defect_[addr + i];
    return r;
}

// The area grows with zeros as needed, up to kDefectAreaMax, and what lies beyond is dropped. With
// an address past that limit, end is smaller than addr and the loop copies nothing.
void SimUsbCamera::setDefectArea(uint32_t addr, const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    size_t end = std::min<size_t>(size_t(addr) + bytes.size(), up::kDefectAreaMax);
    if (defect_.size() < end) defect_.resize(end, 0);
    for (size_t i = addr; i < end; ++i) defect_[i] = bytes[i - addr];
    saveFile("defect.bin", defect_);
}

std::vector<uint8_t> SimUsbCamera::flash(uint32_t addr, uint32_t len) const {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> r(len, 0xFF);
    for (uint32_t i = 0; i < len && size_t(addr) + i < flash_.size(); ++i) r[i] = flash_[addr + i];
    return r;
}

// The endpoint may come with or without its direction bit. One call queues one packet, and a bulk
// read takes one packet at a time. The lock ends before the two notifications because both of them
// lock mutex_ again.
void SimUsbCamera::pushPipeData(uint8_t endpoint, const std::vector<uint8_t>& bytes) {
    {
        std::lock_guard lock(mutex_);
        pipeIn_[uint8_t(endpoint | 0x80)].push_back(bytes);
    }
    notifyHost();
    if ((endpoint | 0x80) == (kEventPipe | 0x80)) tellLensEventHost();
}

std::vector<uint8_t> SimUsbCamera::pipeWritten(uint8_t endpoint) const {
    std::lock_guard lock(mutex_);
    auto it = pipeOut_.find(endpoint);
    return it == pipeOut_.end() ? std::vector<uint8_t>{} : it->second;
}

void SimUsbCamera::pushUartData(const std::vector<uint8_t>& bytes) {
    std::lock_guard lock(mutex_);
    uartIn_.insert(uartIn_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> SimUsbCamera::uartWritten() const {
    std::lock_guard lock(mutex_);
    return uartOut_;
}

std::vector<SimUsbCamera::GuidePulse> SimUsbCamera::guidePulses() const {
    std::lock_guard lock(mutex_);
    return guidePulses_;
}

void SimUsbCamera::connectHost(std::function<void()> dataReady) {
    std::lock_guard lock(mutex_);
    dataReady_ = std::move(dataReady);
}

// The callback is copied under the lock and called outside it, so the host may read from the
// camera, or connect another callback, from within it.
void SimUsbCamera::notifyHost() {
    std::function<void()> f;
    {
        std::lock_guard lock(mutex_);
        f = dataReady_;
    }
    if (f) f();
}

std::array<uint8_t, 18> SimUsbCamera::deviceDescriptor() const {
    const bool usb3 = up::rowLinksAtUsb3(row_);
    const uint16_t bcdUsb = usb3 ? 0x0300 : 0x0200;
    // The packet size of endpoint 0 is a power of two at USB 3 (9 stands for 512) but a plain byte
    // count at USB 2, hence 9 or 64.
    return {18, 1, uint8_t(bcdUsb), uint8_t(bcdUsb >> 8), 0xFF, 0xFF, 0xFF, usb3 ? uint8_t(9) : uint8_t(64),
            uint8_t(up::kVendorId), uint8_t(up::kVendorId >> 8), uint8_t(pid_), uint8_t(pid_ >> 8),
            uint8_t(opts_.revision), uint8_t(opts_.revision >> 8), 1, 2, 3, 1};
}

// Queued pipe packets go before frames. With none queued, the stream's endpoint (0x81 without a
// sensor model) is answered from the frame stream and other endpoints with -1 for no data.
int32_t SimUsbCamera::bulkIn(uint8_t endpoint, uint8_t* data, uint32_t length) {
    const bool events = endpoint == (kEventPipe | 0x80);
    int32_t n = -1;
    {
        std::lock_guard lock(mutex_);
        auto it = pipeIn_.find(endpoint);
        if (it != pipeIn_.end() && !it->second.empty()) {
            // A packet leaves the queue whole: reading 4 bytes of an 8-byte packet delivers the
            // first 4 and discards the rest.
            auto chunk = std::move(it->second.front());
            it->second.pop_front();
            n = int32_t(std::min<uint32_t>(length, uint32_t(chunk.size())));
            std::memcpy(data, chunk.data(), uint32_t(n));
        }
        if (events) {
            // A packet taken by a host that stopped reading (the filler of a
            // fed pipe, or one left from before) does not make it read again.
            if (n < 0) eventReader_ = EventReader::Waiting;
            else if (eventReader_ != EventReader::None) eventReader_ = EventReader::Handling;
        }
    }
    if (events) tellLensEventHost();
    if (n >= 0) return n;
    return endpoint == (sensor_ ? sensor_->streamEndpoint() : 0x81) ? streamBlock(data, length) : -1;
}

// A host that is gone no longer takes events, so the lens is told in order not to count on a
// reader.
void SimUsbCamera::hostClosed() {
    {
        std::lock_guard lock(mutex_);
        eventReader_ = EventReader::None;
    }
    tellLensEventHost();
}

// Called without mutex_: tells the lens whether the host reads the event pipe
// and has taken everything on it, when that changed.
void SimUsbCamera::tellLensEventHost() {
    if (!lens_) return;
    uint64_t seq;
    bool reading, caughtUp;
    {
        std::lock_guard lock(mutex_);
        const auto it = pipeIn_.find(kEventPipe | 0x80);
        reading = eventReader_ != EventReader::None;
        caughtUp = eventReader_ == EventReader::Waiting && (it == pipeIn_.end() || it->second.empty());
        // Reports changes only, since this runs on each event read and each event packet.
        if (reading == toldReading_ && caughtUp == toldCaughtUp_) return;
        toldReading_ = reading;
        toldCaughtUp_ = caughtUp;
        // hostState() is called after the lock is released, so two threads may arrive there in the
        // wrong order; the number drawn under the lock tells which state is the newer one.
        seq = ++toldSeq_;
    }
    lens_->hostState(seq, reading, caughtUp);
}

int32_t SimUsbCamera::bulkOut(uint8_t endpoint, const uint8_t* data, uint32_t length) {
    std::lock_guard lock(mutex_);
    auto& v = pipeOut_[endpoint];
    v.insert(v.end(), data, data + length);
    return int32_t(length);
}

// Requests are logged before the faults apply, so a test also sees those that failed. Of several
// faults, the time-out wins over garbling and that over stalling; failNext counts down only on
// requests that get past these three.
GadgetReply SimUsbCamera::control(const UsbSetup& s, uint8_t* data) {
    {
        std::lock_guard lock(mutex_);
        log_.push_back({s.isIn(), s.request, s.value, s.index, s.length});
    }
    if (faults_.timeout) return GadgetReply::noAnswer();
    if (faults_.garbled) return GadgetReply::garbled();
    if (faults_.stall || faults_.stallRequest == s.request) return GadgetReply::stall();
    if (faults_.failNext > 0) {
        --faults_.failNext;
        return GadgetReply::stall();
    }
    GadgetReply r;
    bool feed = false, triggered = false;
    {
        std::lock_guard lock(mutex_);
        r = handle(s, data);
        // Takes and clears the flags while still locked, so a request arriving on another thread
        // cannot act on them a second time. The events go out only after the block, because
        // sending them locks mutex_ again.
        feed = std::exchange(feedPending_, false);
        triggered = std::exchange(triggerInPending_, false);
    }
    // A fed pipe sends one filler packet, so a read waiting on it returns.
    if (feed) pushPipeData(kEventPipe, {0xFF});
    if (triggered) triggerIn();
    return r;
}

// Runs under mutex_.
GadgetReply SimUsbCamera::handle(const UsbSetup& s, uint8_t* d) {
    const bool legacy = opts_.revision < up::kCurrentFirmwareRevision;
    const uint32_t len = s.length;
    // Register values travel high byte first: 0x0612 is answered as 06 12. A host that offers
    // fewer than two bytes gets a stall, not half a value.
    auto put16be = [&](uint16_t v) {
        if (len < 2) return GadgetReply::stall();
        d[0] = uint8_t(v >> 8);
        d[1] = uint8_t(v);
        return GadgetReply::ack(2);
    };
    auto put8 = [&](uint8_t v) {
        if (len < 1) return GadgetReply::stall();
        d[0] = v;
        return GadgetReply::ack(1);
    };
    // Masked writes: current firmware takes them as OUT without data, legacy
    // firmware as IN acknowledging with one byte.
    auto maskedWrite = [&](std::map<uint16_t, uint16_t>& bank) {
        // A legacy camera insists on IN and a current one on OUT, so a host that picks the wrong
        // form for the firmware revision gets a stall. Register and value are each XORed with the
        // link mask: with mask 0x00FF, index 0x12FF addresses register 0x1200.
        if (legacy != s.isIn()) return GadgetReply::stall();
        uint16_t r = uint16_t(s.index ^ mask_), v = uint16_t(s.value ^ mask_);
        bank[r] = v;
        if (sensor_) sensor_->write(s.request, r, v);
        if (&bank == &regs_ && lens_ && SimLens::isCommand(r)) lens_->write(r, v);
        // The address comparison tells the main register bank from the second one, whose numbers
        // may coincide; lens, processor, I/O lines and flash must react to the main bank alone.
        if (&bank == &regs_) processor_->write(r, v, plat::nowMs(), ambientC_);
        if (&bank == &regs_ && io_ && SimIoLines::isIoRegister(r)) {
            const uint32_t frames = io_->write(r, v);
            stream_->setTriggered(io_->triggerMode());
            if (frames) {
                stream_->trigger(frames);
                triggerInPending_ = true;
            }
        }
        // Flash is written in steps: the data block is staged by the gamma-block request, the
        // address registers are set, then 1 is written here. High 0x0001 and low 0x2000 give
        // address 0x12000. A gap before the address is filled with 0xFF, and clearing the staged
        // data makes a repeated commit do nothing.
        if (&bank == &regs_ && r == up::kRegFlashCommit && v == 1 && !flashPending_.empty()) {
            uint32_t addr = regs_[up::kRegFlashAddrLow] | (uint32_t(regs_[up::kRegFlashAddrHigh]) << 16);
            if (flash_.size() < addr + flashPending_.size()) flash_.resize(addr + flashPending_.size(), 0xFF);
            std::copy(flashPending_.begin(), flashPending_.end(), flash_.begin() + addr);
            flashPending_.clear();
            saveFile("flash.bin", flash_);
        }
        return legacy ? put8(1) : GadgetReply::ack(0);
    };
    // The sensor's own requests come before the general switch because their codes depend on the
    // dialect and can coincide with general ones. What is not answered here continues to the
    // switch.
    if (sensor_) {
        const uint8_t wr = sensor_->writeRequest(), rd = sensor_->readRequest();
        if (wr != up::kReqRegWrite && s.request == wr) return maskedWrite(regs_);
        // Sensor register reads (the chip id among them) are three bytes long.
        if (s.request == rd && s.isIn() && len == 3 && s.value == mask_) {
            // The value field equal to the mask means an unmasked 0. When the sensor answers -1,
            // the request goes on to the branches below instead of failing here.
            const int n = sensor_->read(uint16_t(s.index ^ mask_), d, s.length);
            if (n >= 0) return GadgetReply::ack(uint32_t(n));
        }
        // Applies to dialects with a read request of their own. Those that share the general code
        // leave two-byte reads to the switch, where lens, processor and I/O registers can answer
        // too.
        if (rd != up::kReqRegRead && s.request == rd) {
            if (!s.isIn() || s.value != mask_) return GadgetReply::stall();
            uint16_t r = uint16_t(s.index ^ mask_);
            return put16be(sensor_->reg(r));
        }
        // The monochrome sensor's speed change starts with a bare 0x0A OUT; the
        // paged sensor takes its clock the same way, the clock in the index.
        const SimSensor::Dialect dialect = sensor_->dialect();
        if ((dialect == SimSensor::Dialect::Mono8 || dialect == SimSensor::Dialect::Paged8) &&
            s.request == up::kReqRegRead && !s.isIn() && len == 0) {
            if (dialect == SimSensor::Dialect::Paged8) sensor_->selectClock(s.index);
            return GadgetReply::ack(0);
        }
        if (sensor_->dialect() == SimSensor::Dialect::Sony) {
            if (s.request == up::kReqRegRead && s.isIn() && len == 2 && s.value == mask_) {
                const uint16_t r = uint16_t(s.index ^ mask_);
                uint16_t v = 0;
                if (sensor_->readFails(r)) return GadgetReply::stall();
                // A plain register is not answered by the control logic and continues to the
                // general register read.
                if (sensor_->deviceRead(r, &v)) return put16be(v);
            }
            if (s.request == up::kReqHwBulk && !s.isIn()) {
                // (target, register, value) triples, little-endian, unmasked.
                for (uint32_t i = 0; i + 6 <= len; i += 6) {
                    // The loop takes complete triples only: of 14 bytes, two triples are used and
                    // the last two bytes ignored, though the full length is acknowledged.
                    const uint16_t t = uint16_t(d[i] | d[i + 1] << 8), r = uint16_t(d[i + 2] | d[i + 3] << 8),
                                   v = uint16_t(d[i + 4] | d[i + 5] << 8);
                    // Device registers are also stored here so that later register reads find
                    // them, and I/O registers act just as they do when written singly. The sensor
                    // gets the triple for either target.
                    if (t == 0x02BA) {
                        regs_[r] = v;
                        if (io_ && SimIoLines::isIoRegister(r)) {
                            const uint32_t frames = io_->write(r, v);
                            stream_->setTriggered(io_->triggerMode());
                            if (frames) {
                                stream_->trigger(frames);
                                triggerInPending_ = true;
                            }
                        }
                    }
                    sensor_->bulkTriple(t, r, v);
                }
                return GadgetReply::ack(len);
            }
        }
        if (sensor_->bridged()) {
            // The bridge passes register reads unmasked and has requests of its own.
            if (s.request == rd && s.isIn() && len == 3 && s.value == 0) {
                const int n = sensor_->read(s.index, d, s.length);
                if (n >= 0) return GadgetReply::ack(uint32_t(n));
            }
            if (s.request == up::kReqBridgeRegWrite && !s.isIn()) {
                sensor_->bridgeWrite(s.index, s.value);
                return GadgetReply::ack(0);
            }
            if (s.request == up::kReqSet2630Format && !s.isIn()) {
                sensor_->bridgeFormat(s.value, s.index);
                return GadgetReply::ack(0);
            }
            // Load and halt stop both the sensor and the stream and are answered at once. The
            // streaming state below has no return, so the start handling further down still sees
            // the same request.
            if (s.request == up::kReqLegacyInit && !s.isIn() && s.index == sensorreg::bridge::kStateIndex &&
                (s.value == sensorreg::bridge::kStateLoad || s.value == sensorreg::bridge::kStateHalt)) {
                sensor_->bridgeState(s.value);
                sensor_->streamStop();
                stream_->stop();
                return GadgetReply::ack(0);
            }
            if (s.request == up::kReqLegacyInit && !s.isIn() && s.value == sensorreg::bridge::kStateStream)
                sensor_->bridgeState(s.value);
        }
        if (s.request == up::kReqVariant) return put8(sensor_->variant());
        // The second sensor of row 34: legacy firmware takes the request as IN with a byte.
        if (s.request == up::kReqSensorMode && (s.isIn() == legacy)) {
            sensor_->selectResolution(s.value);
            return legacy ? put8(1) : GadgetReply::ack(0);
        }
        // A sensor without a window sends nothing: the host's frame reads time out.
        if (s.request == up::kReqStreamStart && !s.isIn()) {
            // The sensor hears of the start before its window is checked. With a window, the
            // request continues to the switch, which starts the stream; without one it is
            // acknowledged and no frame follows.
            sensor_->streamStart();
            if (!sensor_->frameGeometry().programmed) return GadgetReply::ack(0);
        }
        // Opens the session even when the sensor has no window. The geometry is asked after
        // legacyStart(), so the answer reflects whatever that call changed.
        if (s.request == up::kReqLegacyInit && !s.isIn() && s.value == 3) {
            sensor_->legacyStart();
            session_ = true;
            if (sensor_->frameGeometry().programmed) stream_->start();
            return GadgetReply::ack(0);
        }
        if ((s.request == up::kReqLegacyInit && !s.isIn() && s.value == 0) || s.request == up::kReqStreamStop)
            sensor_->streamStop();
    }
    switch (s.request) {
    case up::kReqCheckSelf:
        if (!s.isIn()) return GadgetReply::stall();
        // The key arrives unmasked, and the mask derived from it applies to the masked requests
        // that follow, so a host has to send this one first. Key and mask are taken over even if
        // the answer is too short or the fault reports the camera as not ready.
        key_ = s.value;
        mask_ = up::linkMask(key_);
        if (len < 2) return GadgetReply::stall();
        d[0] = faults_.selfCheckNever8 ? 0 : up::kSelfCheckReady;
        d[1] = 0;
        return GadgetReply::ack(2);
    case up::kReqRegRead: {
        if (!s.isIn() || s.value != mask_) return GadgetReply::stall();
        uint16_t r = uint16_t(s.index ^ mask_);
        // The first part that knows the register answers: lens, then processor, then I/O lines,
        // then the stored value. This lets live values such as the temperature hide what was last
        // written; unknown registers read as 0.
        if (lens_ && SimLens::isAnswer(r)) return put16be(lens_->read(r));
        if (const auto v = processor_->read(r, plat::nowMs(), ambientC_)) return put16be(*v);
        if (io_ && SimIoLines::isIoRegister(r)) return put16be(io_->read(r));
        return put16be(regs_.count(r) ? regs_[r] : 0);
    }
    case up::kReqRegWrite: return maskedWrite(regs_);
    case up::kReqAccRegWrite:
    case up::kReqBank2Write: return maskedWrite(bank2_);
    case up::kReqFpgaRead:
        if (len < 4) return GadgetReply::stall();
        d[0] = uint8_t(regs_[s.index] >> 8);
        d[1] = uint8_t(regs_[s.index]);
        d[2] = 8;
        d[3] = 0;
        return GadgetReply::ack(4);
    case up::kReqNewOpen: session_ = true; return GadgetReply::ack(0);
    case up::kReqNewClose: session_ = false; stream_->stop(); return GadgetReply::ack(0);
    case up::kReqStreamStart:
        if (s.isIn()) return GadgetReply::stall();
        stream_->start();
        return GadgetReply::ack(0);
    case up::kReqStreamStop:
        if (s.isIn()) return GadgetReply::stall();
        stream_->stop();
        return GadgetReply::ack(0);
    case up::kReqLegacyInit:
        session_ = s.value != 0;
        if (s.value == 3) stream_->start();
        return GadgetReply::ack(0);
    case up::kReqLegacyFini:
        session_ = false;
        stream_->stop();
        return s.isIn() ? put16be(0) : GadgetReply::ack(0);
    case up::kReqDeviceVersion: return put8(opts_.deviceVersion);
    case up::kReqVariant: return put8(0);
    case up::kReqFwVersion:
    case up::kReqHwVersion: {
        const char* t = s.request == up::kReqFwVersion ? "3.1.7" : "2.0";
        uint32_t n = std::min<uint32_t>(len, uint32_t(std::strlen(t) + 1));
        std::memcpy(d, t, n);
        return GadgetReply::ack(n);
    }
    case up::kReqEepromSize: return put16be(uint16_t(eepromCapacity()));
    case up::kReqEepromRead:
    case up::kReqEepromWrite: {
        const uint32_t cap = eepromCapacity();
        const uint32_t addr = s.value;
        // Clips to the end of the memory: with 16 bytes, address 12 and length 8, 4 bytes move. An
        // address at or past the end moves none; testing it first keeps cap - addr from wrapping
        // around.
        const uint32_t n = addr >= cap ? 0 : std::min(len, cap - addr);
        if (s.request == up::kReqEepromRead) {
            if (!s.isIn()) return GadgetReply::stall();
            if (n) std::memcpy(d, eeprom_.data() + addr, n);
        } else {
            if (s.isIn()) return GadgetReply::stall();
            if (n) std::memcpy(eeprom_.data() + addr, d, n);
            saveFile("eeprom.bin", eeprom_);
        }
        return GadgetReply::ack(n);
    }
    case up::kReqDefectRead: {
        if (!s.isIn()) return GadgetReply::stall();
        // The value holds the low and the index the high 16 bits: 0x0010 and 0x0001 address
        // 0x10010. Up to kDefectAreaMax, bytes that were not stored read as zero; beyond it the
        // answer is empty.
        const uint32_t addr = s.value | (uint32_t(s.index) << 16);
        if (addr >= up::kDefectAreaMax) return GadgetReply::ack(0);
        const uint32_t n = std::min(len, up::kDefectAreaMax - addr);
        for (uint32_t i = 0; i < n; ++i) d[i] = size_t(addr) + i < defect_.size() ? defect_[addr + i] : 0;
        return GadgetReply::ack(n);
    }
    case up::kReqDefectWrite: {
        if (s.isIn()) return GadgetReply::stall();
        const uint32_t addr = s.value | (uint32_t(s.index) << 16);
        if (addr >= up::kDefectAreaMax) return GadgetReply::ack(0);
        const uint32_t n = std::min(len, up::kDefectAreaMax - addr);
        if (defect_.size() < addr + n) defect_.resize(addr + n, 0);
        std::memcpy(defect_.data() + addr, d, n);
        saveFile("defect.bin", defect_);
        return GadgetReply::ack(n);
    }
    case up::kReqGammaBlock:
        // The same request carries flash data when the index names the flash data register. It is
        // only staged here, each block replacing the one before, until the commit register is
        // written.
        if (s.index == up::kRegFlashData) flashPending_.assign(d, d + len);
        else processor_->gammaBlock(s.index, d, len);
        return GadgetReply::ack(len);
    case up::kReqRegBulk: // (register, value) pairs, unmasked
        // An incomplete pair at the end is ignored. The processor is told of the list; sensor,
        // lens and I/O lines are not, so a register of theirs set this way is stored without its
        // effect.
        for (uint32_t i = 0; i + 4 <= len; i += 4) regs_[uint16_t(d[i] | d[i + 1] << 8)] = uint16_t(d[i + 2] | d[i + 3] << 8);
        processor_->bulk(d, len);
        return GadgetReply::ack(len);
    case up::kReqHwBulk:
    case up::kReqSet2630Format:
    case up::kReqOsVersion:
    case up::kReqDeviceReset:
    case up::kReqPause:
    case up::kReqLed:
        // Accepted as writes without changing anything here; a Sony or bridged sensor has taken
        // its bulk list or frame size before this point.
        return s.isIn() ? GadgetReply::stall() : GadgetReply::ack(len);
    case up::kReqFeedPipe:
        if (s.isIn()) return GadgetReply::stall();
        feedPending_ = true;
        eventReader_ = EventReader::None; // the host stops its event reads
        return GadgetReply::ack(len);
    case up::kReqHwEventEnable:
        if (s.isIn()) return GadgetReply::stall();
        // Code and switch are both masked. Only the low byte of the unmasked value counts, so
        // 0x0100 switches the event off and 0x0001 switches it on.
        hwEvents_[uint16_t(s.index ^ mask_)] = uint8_t(s.value ^ mask_) != 0;
        return GadgetReply::ack(len);
    case up::kReqDdrFlush: return s.isIn() ? put8(1) : GadgetReply::ack(0);
    case up::kReqBulkStop: return put8(1);
    case up::kReqSt4State: return put8(plat::nowMs() < guideUntilMs_ ? 1 : 0);
    case up::kReqHeartbeatPut: heartbeat_ = s.value; return GadgetReply::ack(0);
    case up::kReqHeartbeatGet: return put16be(heartbeat_);
    case up::kReqHwEventState: {
        auto it = hwEvents_.find(uint16_t(s.index ^ mask_));
        return put8(it != hwEvents_.end() && it->second ? 1 : 0);
    }
    case up::kReqUartWrite:
        uartOut_.insert(uartOut_.end(), d, d + len);
        return GadgetReply::ack(len);
    case up::kReqUartRead: {
        uint32_t n = std::min<uint32_t>(len, uint32_t(uartIn_.size()));
        for (uint32_t i = 0; i < n; ++i) {
            d[i] = uartIn_.front();
            uartIn_.pop_front();
        }
        return GadgetReply::ack(n);
    }
    default:
        if (s.request >= up::kReqSt4Pulse && s.request <= up::kReqSt4Pulse + 4 && !s.isIn()) {
            // The request code gives the direction and the length is value x 30 + index: value 3
            // with index 10 is a pulse of 100 ms. Directions 0 to 3 make the guide state read 1
            // for that long; 4 ends it at once but is recorded as well.
            const GuidePulse p{uint32_t(s.request - up::kReqSt4Pulse), uint32_t(s.value) * 30 + s.index};
            guidePulses_.push_back(p);
            guideUntilMs_ = p.direction < 4 ? plat::nowMs() + p.durationMs : 0;
            return GadgetReply::ack(0);
        }
        if (jtag_)
            if (auto r = jtag_->handle(s, d)) return *r;
        // The update area is asked last, so its codes cannot hide a general request. A request
        // that nobody knows ends in a stall, the usual USB answer for an unsupported one.
        if (auto r = update_.handle(s, d)) return *r;
        return GadgetReply::stall();
    }
}

} // namespace zedra::sim
