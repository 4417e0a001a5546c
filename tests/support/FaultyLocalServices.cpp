#include "tests/support/FaultyLocalServices.h"

#include <cstdio>

FaultyLocalServices::FaultyLocalServices() : real(platformLocalServices()) {
  useLocalServices(*this);
}

FaultyLocalServices::~FaultyLocalServices() { useLocalServices(real); }

bool FaultyLocalServices::fails(LocalOp op, const char* path) {
  const std::string shown = path == nullptr ? std::string() : std::string(path);
  return FaultPlan::fails(op, path == nullptr ? nullptr : &shown);
}

LocalHandle FaultyLocalServices::openForReading(const char* path) {
  return fails(LocalOp::openForReading, path) ? invalidLocalHandle : real.openForReading(path);
}

LocalHandle FaultyLocalServices::createForWriting(const char* path) {
  return fails(LocalOp::createForWriting, path) ? invalidLocalHandle : real.createForWriting(path);
}

bool FaultyLocalServices::readFile(LocalHandle file, void* buffer, std::uint32_t size,
                                   std::uint32_t& bytesRead) {
  if (fails(LocalOp::readFile)) return false;
  return real.readFile(file, buffer, size, bytesRead);
}

bool FaultyLocalServices::writeFile(LocalHandle file, const void* data, std::uint32_t size,
                                    std::uint32_t& bytesWritten) {
  if (fails(LocalOp::writeFile)) return false;
  const std::uint32_t shortened = size > writeShortfall ? size - writeShortfall : 0;
  return real.writeFile(file, data, shortened, bytesWritten);
}

void FaultyLocalServices::closeFile(LocalHandle file) { real.closeFile(file); }

LocalHandle FaultyLocalServices::findFirstFile(const char* pattern, LocalFindData& entry) {
  return fails(LocalOp::findFirstFile, pattern) ? invalidLocalHandle
                                                : real.findFirstFile(pattern, entry);
}

FindStep FaultyLocalServices::findNextFile(LocalHandle search, LocalFindData& entry) {
  return fails(LocalOp::findNextFile) ? FindStep::failed : real.findNextFile(search, entry);
}

void FaultyLocalServices::findClose(LocalHandle search) { real.findClose(search); }

bool FaultyLocalServices::deleteFile(const char* path) {
  return !fails(LocalOp::deleteFile, path) && real.deleteFile(path);
}

bool FaultyLocalServices::removeDirectory(const char* path) {
  return !fails(LocalOp::removeDirectory, path) && real.removeDirectory(path);
}

bool FaultyLocalServices::createDirectory(const char* path) {
  return !fails(LocalOp::createDirectory, path) && real.createDirectory(path);
}

bool FaultyLocalServices::directoryExists(const char* path) {
  return !fails(LocalOp::directoryExists, path) && real.directoryExists(path);
}

bool FaultyLocalServices::startProcess(const char* application, const char* commandLine,
                                       StartedProcess& started) {
  return !fails(LocalOp::startProcess, application) &&
         real.startProcess(application, commandLine, started);
}

void FaultyLocalServices::waitForProcess(LocalHandle process) { real.waitForProcess(process); }

void FaultyLocalServices::closeHandle(LocalHandle handle) { real.closeHandle(handle); }

bool FaultyLocalServices::waitForEvent(std::uint32_t event, std::uint32_t milliseconds) {
  if (announce) std::fprintf(stderr, "wait %u\n", static_cast<unsigned>(milliseconds));
  return !fails(LocalOp::waitForEvent) && real.waitForEvent(event, milliseconds);
}

std::uint32_t FaultyLocalServices::createSignalledEvent() { return real.createSignalledEvent(); }

void FaultyLocalServices::closeEvent(std::uint32_t event) { real.closeEvent(event); }
