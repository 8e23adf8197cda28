/*
 * Holds the single settings object of the process and can put it back to its defaults. The object
 * is a function-local static, so it is built on the first call, even when that call comes from
 * another static constructor, and each caller gets a reference to the same instance.
 */
#include "sdk/runtime/ProcessConfig.h"

namespace zedra {

ProcessConfig& processConfig() {
    static ProcessConfig config;
    return config;
}

void resetProcessConfig() {
    ProcessConfig& c = processConfig();
    // A default-built object supplies the values, so defaults live only in the struct. The atomic
    // members rule out assigning the whole struct; a new field therefore needs its own line here.
    const ProcessConfig fresh;
    c.numberOfProcessors = fresh.numberOfProcessors;
    c.simdSsse3 = fresh.simdSsse3;
    c.simdSse41 = fresh.simdSse41;
    c.simdAvx2 = fresh.simdAvx2;
    c.raw2 = fresh.raw2;
    c.ispEnable = fresh.ispEnable;
    c.cpuLatency = fresh.cpuLatency;
    c.cpuPolicy = fresh.cpuPolicy;
    c.enableDefect = fresh.enableDefect;
    c.zeroPadding = fresh.zeroPadding;
    c.assertRaw = fresh.assertRaw;
    c.slowUsbGrab = fresh.slowUsbGrab;
    c.frontEnd = fresh.frontEnd;
    c.backEnd = fresh.backEnd;
    c.realTime = fresh.realTime;
    c.ispGamma = fresh.ispGamma;
    c.ispMatrix = fresh.ispMatrix;
    c.ispWB = fresh.ispWB;
    c.pipelineMatrix = fresh.pipelineMatrix;
    c.pipelineWB = fresh.pipelineWB;
    c.thisMatrix = fresh.thisMatrix;
    c.tempTint = fresh.tempTint;
    c.vFlip = fresh.vFlip;
    c.hFlip = fresh.hFlip;
    c.flushTriggerSync = fresh.flushTriggerSync;
    c.usbBlockSize = fresh.usbBlockSize;
    c.supportWifi = fresh.supportWifi;
    c.checkPacket = fresh.checkPacket;
    c.gigeBusy = fresh.gigeBusy;
    c.drvTime = fresh.drvTime;
    c.gvcpRetry = fresh.gvcpRetry.load();
    c.gvcpTimeout = fresh.gvcpTimeout;
    c.gvcpResendTrigger = fresh.gvcpResendTrigger;
    c.gvspWaitPercent = fresh.gvspWaitPercent;
    c.gvspLost = fresh.gvspLost.load();
    c.gvcpLost = fresh.gvcpLost.load();
    c.gvspForwardLost = fresh.gvspForwardLost;
    c.gvspForwardLostNum = fresh.gvspForwardLostNum;
}

} // namespace zedra
