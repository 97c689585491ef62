/*
 * Binds an ONNX Runtime library opened with dlopen to sessions that take integer tensors and
 * answer floats. load_onnx_runtime fills an OnnxRuntime with the function table, environment, CPU
 * memory description and allocator, and ensure_onnx_runtime keeps one such object behind a mutex.
 * OnnxSession::create builds a session on a runtime and reads its input and output names;
 * run_first_output asks for the first of those outputs. Table entries are found through fn, and
 * the statuses they return go to take, which turns them into text. Each session shares ownership
 * of its runtime, so the environment outlives the session.
 */
#include "zarp/model_runtime/onnx_runtime.h"

#include <dlfcn.h>

#include <mutex>

#include "ort_abi.h"
#include "zarp_model_runtime_settings.h"

namespace zarp::model_runtime {

// A loaded library: its function table and the environment every session of
// this runtime uses. The library stays loaded for the life of the process
// (sessions and the runtime's own threads may outlive any one owner).
class OnnxRuntime {
 public:
  // Stays null when the library refuses the requested API version; fn must not be called then.
  const void* api = nullptr;
  const ort::ApiBase* base = nullptr;
  ort::Env* env = nullptr;
  ort::MemoryInfo* cpu_memory = nullptr;
  ort::Allocator* allocator = nullptr;

  // Fn has to be the signature declared for that same slot in ort_abi.h: the cast accepts any
  // pair, so a mismatch would compile and call the entry wrongly.
  template <typename Fn>
  Fn fn(ort::Slot slot) const {
    return ort::entry<Fn>(api, slot);
  }

  // Nothing for a null status, else its message; the status is released.
  std::optional<std::string> take(ort::Status* status) const {
    if (status == nullptr) return std::nullopt;
    // The text belongs to the status, so it is copied before the status is released.
    std::string message = fn<ort::GetErrorMessageFn>(ort::kGetErrorMessage)(status);
    fn<ort::ReleaseStatusFn>(ort::kReleaseStatus)(status);
    return message;
  }

  // Also runs on a half-built runtime when load_onnx_runtime returns early, hence the null checks;
  // with no table both pointers are still null and fn is not reached. The allocator belongs to the
  // library and is left alone.
  ~OnnxRuntime() {
    if (cpu_memory) fn<ort::ReleaseMemoryInfoFn>(ort::kReleaseMemoryInfo)(cpu_memory);
    if (env) fn<ort::ReleaseEnvFn>(ort::kReleaseEnv)(env);
  }
};

namespace {

Failure unavailable(std::string_view why) { return fail(std::string(errors::kRuntimeUnavailable) + std::string(why)); }

// The mutex guards both the path and the runtime; runtime stays null until a load has succeeded.
struct ProcessRuntime {
  std::mutex mutex;
  std::string library = ZARP_ONNXRUNTIME_LIBRARY;
  std::shared_ptr<OnnxRuntime> runtime;
};

ProcessRuntime& process_runtime() {
  static ProcessRuntime state;
  return state;
}

// Owns a runtime value until it is handed to a session run.
struct ValueHolder {
  const OnnxRuntime& rt;
  ort::Value* value = nullptr;
  ~ValueHolder() {
    if (value) rt.fn<ort::ReleaseValueFn>(ort::kReleaseValue)(value);
  }
};

// Reads the input names or the output names, in the model's order; one failed call fails the whole
// list.
Result<std::vector<std::string>> names_of(const OnnxRuntime& rt, ort::Session* session, bool inputs) {
  size_t count = 0;
  auto count_fn = rt.fn<ort::SessionGetCountFn>(inputs ? ort::kSessionGetInputCount : ort::kSessionGetOutputCount);
  if (auto error = rt.take(count_fn(session, &count))) return fail(*error);
  auto name_fn = rt.fn<ort::SessionGetNameFn>(inputs ? ort::kSessionGetInputName : ort::kSessionGetOutputName);
  std::vector<std::string> names;
  for (size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    if (auto error = rt.take(name_fn(session, i, rt.allocator, &name))) return fail(*error);
    // The runtime allocated this text with rt.allocator, so it is copied first and then handed
    // back to the same allocator.
    names.emplace_back(name);
    rt.take(rt.fn<ort::AllocatorFreeFn>(ort::kAllocatorFree)(rt.allocator, name));
  }
  return names;
}

}  // namespace

std::string configured_runtime_library() {
  std::lock_guard lock(process_runtime().mutex);
  return process_runtime().library;
}

// Once a runtime exists, ensure_onnx_runtime no longer reads the path, although
// configured_runtime_library still reports the new one.
void set_runtime_library(std::string path) {
  std::lock_guard lock(process_runtime().mutex);
  process_runtime().library = std::move(path);
}

Result<std::shared_ptr<OnnxRuntime>> load_onnx_runtime(const std::string& library) {
  // RTLD_LOCAL: the runtime's own symbols stay out of the process's namespace.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return unavailable(why ? why : library);
  }
  auto get_base = reinterpret_cast<ort::GetApiBaseFn>(::dlsym(handle, ort::kEntrySymbol));
  if (get_base == nullptr) return unavailable(library + ": no " + ort::kEntrySymbol);
  auto rt = std::make_shared<OnnxRuntime>();
  rt->base = get_base();
  // A null base and a refused version both leave api null and end in the same failure below.
  rt->api = rt->base ? rt->base->GetApi(ort::kApiVersion) : nullptr;
  if (rt->api == nullptr)
    return unavailable(library + " does not offer API version " + std::to_string(ort::kApiVersion));
  // From here on, an early return drops rt, whose destructor releases whatever has been created so
  // far.
  if (auto error = rt->take(rt->fn<ort::CreateEnvFn>(ort::kCreateEnv)(ort::kLogWarning, kEnvironmentName, &rt->env)))
    return unavailable(*error);
  // A failure here does not stop the load; take is still called so that an error status is
  // released.
  rt->take(rt->fn<ort::DisableTelemetryEventsFn>(ort::kDisableTelemetryEvents)(rt->env));
  // This description is what run_first_output uses to wrap the caller's input buffers as CPU
  // memory.
  if (auto error = rt->take(rt->fn<ort::CreateCpuMemoryInfoFn>(ort::kCreateCpuMemoryInfo)(
          ort::kArenaAllocator, ort::kMemTypeDefault, &rt->cpu_memory)))
    return unavailable(*error);
  if (auto error =
          rt->take(rt->fn<ort::GetAllocatorWithDefaultOptionsFn>(ort::kGetAllocatorWithDefaultOptions)(&rt->allocator)))
    return unavailable(*error);
  return rt;
}

Result<std::shared_ptr<OnnxRuntime>> ensure_onnx_runtime() {
  auto& state = process_runtime();
  // Held during the whole load, so simultaneous first callers wait and then share one runtime.
  // When the load fails, ZARP_TRY returns before the assignment and the next call starts over.
  std::lock_guard lock(state.mutex);
  if (!state.runtime) state.runtime = ZARP_TRY(load_onnx_runtime(state.library));
  return state.runtime;
}

std::string runtime_version(const OnnxRuntime& runtime) { return runtime.base->GetVersionString(); }

Result<OnnxSession> OnnxSession::create(std::shared_ptr<OnnxRuntime> runtime, const std::filesystem::path& model,
                                        const SessionSettings& settings) {
  const OnnxRuntime& rt = *runtime;
  ort::SessionOptions* options = nullptr;
  if (auto error = rt.take(rt.fn<ort::CreateSessionOptionsFn>(ort::kCreateSessionOptions)(&options)))
    return fail(*error);
  // Frees the options on every way out, success included: a created session no longer needs them.
  struct OptionsHolder {
    const OnnxRuntime& rt;
    ort::SessionOptions* options;
    ~OptionsHolder() { rt.fn<ort::ReleaseSessionOptionsFn>(ort::kReleaseSessionOptions)(options); }
  } holder{rt, options};
  if (settings.intra_op_threads)
    if (auto error = rt.take(
            rt.fn<ort::SetIntraOpNumThreadsFn>(ort::kSetIntraOpNumThreads)(options, *settings.intra_op_threads)))
      return fail(*error);

  ort::Session* session = nullptr;
  if (auto error = rt.take(rt.fn<ort::CreateSessionFn>(ort::kCreateSession)(rt.env, model.c_str(), options, &session)))
    return fail(*error);
  OnnxSession out;
  out.runtime_ = std::move(runtime);
  // The session gets its owner before the names are read, so a failure in names_of releases it
  // through the destructor.
  out.session_ = session;
  out.inputs_ = ZARP_TRY(names_of(rt, session, true));
  out.outputs_ = ZARP_TRY(names_of(rt, session, false));
  return out;
}

// Emptying other.session_ leaves exactly one owner; the moved-from object then releases nothing.
OnnxSession::OnnxSession(OnnxSession&& other) noexcept
    : runtime_(std::move(other.runtime_)),
      session_(std::exchange(other.session_, nullptr)),
      inputs_(std::move(other.inputs_)),
      outputs_(std::move(other.outputs_)) {}

// The other side ends up holding this side's session and releases it.
OnnxSession& OnnxSession::operator=(OnnxSession&& other) noexcept {
  // Runtime and session are swapped together because a session must be released through the table
  // of the runtime that made it.
  std::swap(runtime_, other.runtime_);
  std::swap(session_, other.session_);
  std::swap(inputs_, other.inputs_);
  std::swap(outputs_, other.outputs_);
  return *this;
}

OnnxSession::~OnnxSession() {
  // Runs before the members are destroyed, so runtime_ still holds the table and the environment.
  if (session_) runtime_->fn<ort::ReleaseSessionFn>(ort::kReleaseSession)(static_cast<ort::Session*>(session_));
}

bool OnnxSession::has_input(std::string_view name) const {
  for (const auto& input : inputs_)
    if (input == name) return true;
  return false;
}

// Only shape and ints are read from each input tensor. The names and buffers are borrowed from the
// caller and must stay unchanged until the call returns.
Result<Tensor> OnnxSession::run_first_output(const std::vector<std::pair<std::string, const Tensor*>>& inputs) const {
  const OnnxRuntime& rt = *runtime_;
  // A model without outputs answers the same kind as one of another type, and outputs_.front()
  // below can rely on an entry.
  if (outputs_.empty()) return fail(kinds::kNotFloatOutput, std::string(errors::kNotFloatOutput));
  std::vector<ValueHolder> values;
  // Reserving is required: growth would copy the holders and destroy the old ones, releasing
  // values that the copies and raw still point to.
  values.reserve(inputs.size());
  std::vector<const char*> names;
  std::vector<const ort::Value*> raw;
  for (const auto& [name, tensor] : inputs) {
    values.push_back(ValueHolder{rt});
    // The runtime reads the caller's buffer in place; it outlives the run.
    auto* data = const_cast<int64_t*>(tensor->ints.data());
    // The buffer length is given in bytes: a {3, 6} tensor has 18 integers, so 144 bytes.
    if (auto error = rt.take(rt.fn<ort::CreateTensorWithDataAsOrtValueFn>(ort::kCreateTensorWithDataAsOrtValue)(
            rt.cpu_memory, data, tensor->ints.size() * sizeof(int64_t), tensor->shape.data(), tensor->shape.size(),
            ort::kElementInt64, &values.back().value)))
      return fail(*error);
    names.push_back(name.c_str());
    raw.push_back(values.back().value);
  }

  const char* output_name = outputs_.front().c_str();
  // A null value on entry asks the runtime to allocate the output itself; the holder then releases
  // it.
  ValueHolder output{rt};
  if (auto error = rt.take(rt.fn<ort::RunFn>(ort::kRun)(static_cast<ort::Session*>(session_), nullptr, names.data(),
                                                        raw.data(), raw.size(), &output_name, 1, &output.value)))
    return fail(*error);

  int is_tensor = 0;
  if (auto error = rt.take(rt.fn<ort::IsTensorFn>(ort::kIsTensor)(output.value, &is_tensor))) return fail(*error);
  // Tested before the element type is asked for, so that a sequence output answers this kind and
  // not a runtime error text.
  if (!is_tensor) return fail(kinds::kNotFloatOutput, std::string(errors::kNotFloatOutput));
  ort::TensorTypeAndShapeInfo* info = nullptr;
  if (auto error = rt.take(rt.fn<ort::GetTensorTypeAndShapeFn>(ort::kGetTensorTypeAndShape)(output.value, &info)))
    return fail(*error);
  struct InfoHolder {
    const OnnxRuntime& rt;
    ort::TensorTypeAndShapeInfo* info;
    ~InfoHolder() { rt.fn<ort::ReleaseTensorTypeAndShapeInfoFn>(ort::kReleaseTensorTypeAndShapeInfo)(info); }
  } info_holder{rt, info};
  ort::ElementType type{};
  if (auto error = rt.take(rt.fn<ort::GetTensorElementTypeFn>(ort::kGetTensorElementType)(info, &type)))
    return fail(*error);
  if (type != ort::kElementFloat) return fail(kinds::kNotFloatOutput, std::string(errors::kNotFloatOutput));
  size_t rank = 0;
  if (auto error = rt.take(rt.fn<ort::GetDimensionsCountFn>(ort::kGetDimensionsCount)(info, &rank)))
    return fail(*error);
  Tensor out;
  out.shape.resize(rank);
  if (auto error = rt.take(rt.fn<ort::GetDimensionsFn>(ort::kGetDimensions)(info, out.shape.data(), rank)))
    return fail(*error);
  // Starting at 1 makes a scalar, which has no dimensions, count as one element. Shape {3, 6, 8}
  // gives 144, and a zero dimension gives 0.
  size_t count = 1;
  for (int64_t dim : out.shape) count *= static_cast<size_t>(dim < 0 ? 0 : dim);
  void* data = nullptr;
  if (auto error = rt.take(rt.fn<ort::GetTensorMutableDataFn>(ort::kGetTensorMutableData)(output.value, &data)))
    return fail(*error);
  const auto* floats = static_cast<const float*>(data);
  // Copied because the data belongs to the output value, which is released on return.
  out.floats.assign(floats, floats + count);
  return out;
}

}  // namespace zarp::model_runtime
