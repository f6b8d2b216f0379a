#pragma once
// The two faces of a shared-surface connection. Commands sent to the server call an operation of
// IServerConnectionInterfaceOha (implemented by the server); commands the server sends call an operation of
// IClientConnectionInterfaceOha (implemented by each reading process). Results are the operation's own; the
// command dispatch does not look at them.

#include <cstdint>
#include <string>

#include "shared_surfaces/messages/records.h"

namespace gbuffer {

class IServerConnectionInterface {
 public:
  virtual ~IServerConnectionInterface() = default;
  virtual bool Connect(uint32_t clientId, uint32_t contextId, std::string ipcName, std::string credential) = 0;
  virtual bool OnDisconnect(uint32_t clientId, uint32_t contextId) = 0;
};

class IServerConnectionInterfaceOha : public IServerConnectionInterface {
 public:
  virtual bool ConnectV3(uint32_t clientId, uint32_t contextId, std::string ipcName, std::string moduleName,
                         std::string credential) = 0;
  virtual bool ConnectEx(ConnectExData data) = 0;
  virtual bool OnCreateSurfaceResponse(uint32_t surfaceId, bool status) = 0;
  virtual bool OnDestroySurfaceResponse(uint32_t surfaceId, bool status) = 0;
  virtual bool OnCreateSurfaceExResponse(const SurfaceExData& block) = 0;
  virtual bool OnDestroySurfaceExResponse(const SurfaceExData& block) = 0;
  virtual bool OnSubscribeSurfaceRequest(const SurfaceExData& block) = 0;
};

class IClientConnectionInterface {
 public:
  virtual ~IClientConnectionInterface() = default;
  virtual bool OnConnectResponse(uint32_t contextId, std::string result) = 0;
  virtual bool OnDisconnect(uint32_t contextId) = 0;
};

class IClientConnectionInterfaceOha : public IClientConnectionInterface {
 public:
  virtual bool OnCreateSurface(uint32_t surfaceId, std::string segmentName, std::string objectName) = 0;
  virtual bool OnDestroySurface(uint32_t surfaceId) = 0;
  virtual bool OnCreateSurfaceEx(const SurfaceExData& block) = 0;
  virtual bool OnDestroySurfaceEx(const SurfaceExData& block) = 0;
  virtual bool OnSubscribeSurfaceResponse(const SurfaceExData& block) = 0;
  virtual bool OnTraceMessage(const std::string& text, uint32_t flag) = 0;
};

}  // namespace gbuffer
