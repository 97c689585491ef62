// The recorder's own failure texts, as the core and the front end show them.
#pragma once

#include <string_view>

namespace zarp::recorder::texts {

inline constexpr std::string_view kAlreadyRecording = "已有录音正在进行";
inline constexpr std::string_view kMicrophoneDenied = "microphone-denied";
inline constexpr std::string_view kCancelled = "录音已取消";
inline constexpr std::string_view kNothingRecording = "没有正在进行的录音";
inline constexpr std::string_view kNoMicrophone = "没有可用的麦克风";
inline constexpr std::string_view kInvalidResponse = R"({"error":"Invalid recorder response"})";

// The mix.
inline constexpr std::string_view kNoMixFormat = "无法创建混音格式";
inline constexpr std::string_view kEmptyRecording = "录音为空";
inline constexpr std::string_view kNoMixBuffer = "无法分配混音缓冲区";

// System audio: the step's text, then the sound server's status in "（n）".
inline constexpr std::string_view kNoSystemCapture = "无法创建系统音频采集";
inline constexpr std::string_view kNoSystemFormat = "无法读取系统音频格式";
inline constexpr std::string_view kUnsupportedSystemFormat = "不支持的系统音频格式";
inline constexpr std::string_view kNoOutputDevice = "找不到系统输出设备";
inline constexpr std::string_view kUnreadableOutputDevice = "无法读取系统输出设备";
inline constexpr std::string_view kNoSystemDevice = "无法创建系统音频设备";
inline constexpr std::string_view kNoSystemRead = "无法读取系统音频";
inline constexpr std::string_view kNoSystemStart = "无法开始录制系统音频";

}  // namespace zarp::recorder::texts
