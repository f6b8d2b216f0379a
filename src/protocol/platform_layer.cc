// The record itself: its versions, and the session's record filled with the entries of the layer's other files.

#include "protocol/platform_layer.h"

#include <new>

#include "protocol/platform_entries.h"
#include "trace/trace.h"

PlatformLayerInterface* QxCreatePlatformLayer(uint32_t* requestedVersion) {
  uint32_t version = requestedVersion ? *requestedVersion : kPlatformLayerVersion2;
  if (version != kPlatformLayerVersion1 && version != kPlatformLayerVersion2) {
    version = kPlatformLayerVersion2;
    if (requestedVersion) *requestedVersion = version;
  }
  // Both versions get the whole record, so that no entry can lie outside it; a version-1 record leaves the
  // version-2 slots null.
  auto* platform = new (std::nothrow) PlatformLayerInterface{};
  if (!platform) return nullptr;
  platform->version = version;
  return platform;
}

void QxDestroyPlatformLayer(PlatformLayerInterface* platform) {
  if (platform && (platform->version == kPlatformLayerVersion1 || platform->version == kPlatformLayerVersion2))
    delete platform;
}

bool InitializePlatformLayer(PlatformLayerInterface** out, engine::DriverRecord* driver, PlSessionCallback sessionStart,
                             PlSessionCallback sessionNotify, PlSessionCallback frameEnd) {
  uint32_t version = kPlatformLayerVersion2;
  PlatformLayerInterface* platform = QxCreatePlatformLayer(&version);
  if (!platform || !out) {
    DVQ_TRACE(DVQ_ERROR, "InitializePlatformLayer: no platform layer");
    QxDestroyPlatformLayer(platform);
    return false;
  }
  using namespace platform_entries;
  platform->driver = driver;
  platform->sessionStart = sessionStart;
  platform->sessionNotify = sessionNotify;
  platform->frameEnd = frameEnd;
  platform->allocate = PlAllocate;
  platform->allocateZeroed = PlAllocateZeroed;
  platform->allocateAlt = PlAllocateAlt;
  platform->free = PlFree;
  platform->copy = PlCopy;
  platform->fill = PlFill;
  platform->createTimer = CreateTimer;
  platform->destroyTimer = PlDestroyTimer;
  platform->setTimerPeriod = SetTimerPeriod;
  platform->enableTimer = PlEnableTimer;
  platform->queryGraphicsValue = PlQueryGraphicsValue;
  platform->queryGraphicsValueOk = PlQueryGraphicsValueOk;
  platform->getTime = PlGetTime;
  platform->raiseEvent = PlRaiseEvent;
  platform->sendToServer = SendToServer;
  platform->getMonitorLayout = PlGetMonitorLayout;
  platform->getMonitorInfo = PlGetMonitorInfo;
  platform->updateGraphicsMode = PlUpdateGraphicsMode;
  platform->setPointer = PlSetPointer;
  platform->createAndSetCursor = CreateAndSetCursor;
  platform->allocateStaging = PlAllocateStaging;
  platform->none = PlNone;
  platform->freeDecodeStaging = PlFreeDecodeStaging;
  platform->openMtopChannel = PlOpenMtopChannel;
  if (platform->version >= kPlatformLayerVersion2) {
    platform->validateSessionCapture = PlValidateSessionCapture;
    platform->sendToServerDirect = SendToServerDirect;
    platform->queryWardvaleScreenCapture = QueryWardvaleScreenCapture;
    platform->queryQxiChannel = PlQueryQxiChannel;
  }
  *out = platform;
  return true;
}
