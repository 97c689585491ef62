// Our own declarations of the parts of ONNX Runtime's C interface that we
// call, written from the table layout recorded in docs/model-runtime.md: the
// library exports OrtGetApiBase, whose GetApi(version) hands out a table of
// function pointers in a fixed slot order that never changes between
// releases (slots are only appended). Only the slots listed here are used.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarp::model_runtime::ort {

// Opaque handles of the runtime.
struct Env;
struct Status;  // a null Status* means success
struct Session;
struct SessionOptions;
struct RunOptions;
struct Value;
struct MemoryInfo;
struct TensorTypeAndShapeInfo;
struct Allocator;

// The table layout we were written against; any library from 1.13 on
// accepts it and answers the same append-only table.
inline constexpr uint32_t kApiVersion = 13;

// C enums travel as 4-byte ints.
enum LoggingLevel : int { kLogVerbose = 0, kLogInfo = 1, kLogWarning = 2, kLogError = 3, kLogFatal = 4 };
enum ElementType : int { kElementFloat = 1, kElementInt64 = 7 };
enum AllocatorType : int { kDeviceAllocator = 0, kArenaAllocator = 1 };
enum MemType : int { kMemTypeDefault = 0 };

struct ApiBase {
  const void* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)();
};
using GetApiBaseFn = const ApiBase* (*)();
inline constexpr const char* kEntrySymbol = "OrtGetApiBase";

// Slots of the table, and the signature of each entry we call.
enum Slot : size_t {
  kGetErrorMessage = 2,
  kCreateEnv = 3,
  kDisableTelemetryEvents = 6,
  kCreateSession = 7,
  kRun = 9,
  kCreateSessionOptions = 10,
  kSetIntraOpNumThreads = 24,
  kSessionGetInputCount = 30,
  kSessionGetOutputCount = 31,
  kSessionGetInputName = 36,
  kSessionGetOutputName = 37,
  kCreateTensorWithDataAsOrtValue = 49,
  kIsTensor = 50,
  kGetTensorMutableData = 51,
  kGetTensorElementType = 60,
  kGetDimensionsCount = 61,
  kGetDimensions = 62,
  kGetTensorTypeAndShape = 65,
  kCreateCpuMemoryInfo = 69,
  kAllocatorFree = 76,
  kGetAllocatorWithDefaultOptions = 78,
  kReleaseEnv = 92,
  kReleaseStatus = 93,
  kReleaseMemoryInfo = 94,
  kReleaseSession = 95,
  kReleaseValue = 96,
  kReleaseTensorTypeAndShapeInfo = 99,
  kReleaseSessionOptions = 100,
};

using GetErrorMessageFn = const char* (*)(const Status*);
using CreateEnvFn = Status* (*)(LoggingLevel, const char* log_id, Env** out);
using DisableTelemetryEventsFn = Status* (*)(const Env*);
using CreateSessionFn = Status* (*)(const Env*, const char* model_path, const SessionOptions*, Session** out);
using RunFn = Status* (*)(Session*, const RunOptions*, const char* const* input_names, const Value* const* inputs,
                          size_t input_count, const char* const* output_names, size_t output_count, Value** outputs);
using CreateSessionOptionsFn = Status* (*)(SessionOptions** out);
using SetIntraOpNumThreadsFn = Status* (*)(SessionOptions*, int threads);
using SessionGetCountFn = Status* (*)(const Session*, size_t* out);
using SessionGetNameFn = Status* (*)(const Session*, size_t index, Allocator*, char** out);
using CreateTensorWithDataAsOrtValueFn = Status* (*)(const MemoryInfo*, void* data, size_t bytes, const int64_t* shape,
                                                     size_t shape_len, ElementType, Value** out);
using IsTensorFn = Status* (*)(const Value*, int* out);
using GetTensorMutableDataFn = Status* (*)(Value*, void** out);
using GetTensorElementTypeFn = Status* (*)(const TensorTypeAndShapeInfo*, ElementType* out);
using GetDimensionsCountFn = Status* (*)(const TensorTypeAndShapeInfo*, size_t* out);
using GetDimensionsFn = Status* (*)(const TensorTypeAndShapeInfo*, int64_t* dims, size_t dims_len);
using GetTensorTypeAndShapeFn = Status* (*)(const Value*, TensorTypeAndShapeInfo** out);
using CreateCpuMemoryInfoFn = Status* (*)(AllocatorType, MemType, MemoryInfo** out);
using AllocatorFreeFn = Status* (*)(Allocator*, void*);
using GetAllocatorWithDefaultOptionsFn = Status* (*)(Allocator** out);  // library-owned; never freed
using ReleaseEnvFn = void (*)(Env*);
using ReleaseStatusFn = void (*)(Status*);
using ReleaseMemoryInfoFn = void (*)(MemoryInfo*);
using ReleaseSessionFn = void (*)(Session*);
using ReleaseValueFn = void (*)(Value*);
using ReleaseTensorTypeAndShapeInfoFn = void (*)(TensorTypeAndShapeInfo*);
using ReleaseSessionOptionsFn = void (*)(SessionOptions*);

// The entry at `slot` of the table, as the function type the caller names.
template <typename Fn>
Fn entry(const void* table, Slot slot) {
  using AnyFn = void (*)();
  return reinterpret_cast<Fn>(static_cast<const AnyFn*>(table)[slot]);
}

}  // namespace zarp::model_runtime::ort
