// Local models run with ONNX Runtime (CPU). The runtime's shared library is
// loaded at run time (dlopen) and called through declarations of our own, so
// a machine without it still runs the program: every model feature then
// answers its own "unavailable" text. One runtime environment per process,
// named "zarp-calendar", shared by every model.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarp/base/result.h"

namespace zarp::model_runtime {

namespace errors {
// Followed by the runtime's (or the loader's) error text.
inline constexpr std::string_view kRuntimeUnavailable = "无法初始化 ONNX Runtime：";
}  // namespace errors

inline constexpr const char* kEnvironmentName = "zarp-calendar";

class OnnxRuntime;

// The library the process-wide runtime loads: the build setting
// ZARP_ONNXRUNTIME_LIBRARY (a path, or a bare name for the loader's search).
std::string configured_runtime_library();
// Replaces the library path until a runtime has been created (tests).
void set_runtime_library(std::string path);

// The process-wide runtime, created with its environment on the first
// successful call; afterwards it is returned at once. A failure is not
// remembered: the next call tries again.
Result<std::shared_ptr<OnnxRuntime>> ensure_onnx_runtime();

// A runtime of its own from `library` (not the process-wide one).
Result<std::shared_ptr<OnnxRuntime>> load_onnx_runtime(const std::string& library);

// The runtime library's version text, such as "1.30.0".
std::string runtime_version(const OnnxRuntime& runtime);

// A dense CPU tensor of 64-bit integers or 32-bit floats, row-major.
struct Tensor {
  std::vector<int64_t> shape;
  std::vector<int64_t> ints;  // when the tensor holds integers
  std::vector<float> floats;  // when it holds floats

  static Tensor of_ints(std::vector<int64_t> shape, std::vector<int64_t> values) {
    return Tensor{std::move(shape), std::move(values), {}};
  }
};

struct SessionSettings {
  std::optional<int> intra_op_threads;  // nothing: the runtime's default
};

// One loaded model. Runs may come from several threads at once (the runtime
// allows it); the session lives until the object is destroyed.
class OnnxSession {
 public:
  // Failures carry the runtime's own text.
  static Result<OnnxSession> create(std::shared_ptr<OnnxRuntime> runtime, const std::filesystem::path& model,
                                    const SessionSettings& settings = {});
  OnnxSession(OnnxSession&&) noexcept;
  OnnxSession& operator=(OnnxSession&&) noexcept;
  ~OnnxSession();

  const std::vector<std::string>& input_names() const { return inputs_; }
  const std::vector<std::string>& output_names() const { return outputs_; }
  bool has_input(std::string_view name) const;

  // Runs with exactly these named integer inputs and answers the first
  // output as floats. A failed run gives the runtime's text; an output that
  // is not a float tensor gives kNotFloatOutput.
  Result<Tensor> run_first_output(const std::vector<std::pair<std::string, const Tensor*>>& inputs) const;

 private:
  OnnxSession() = default;
  std::shared_ptr<OnnxRuntime> runtime_;
  void* session_ = nullptr;
  std::vector<std::string> inputs_;
  std::vector<std::string> outputs_;
};

namespace errors {
inline constexpr std::string_view kNotFloatOutput = "the model's first output is not a tensor of 32-bit floats";
}  // namespace errors
namespace kinds {
// The run went through; its first output is of another type.
inline constexpr FailureKind kNotFloatOutput{"model_runtime.not_float_output"};
}  // namespace kinds

}  // namespace zarp::model_runtime
