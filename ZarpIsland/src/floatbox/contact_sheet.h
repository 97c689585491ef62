// A screen recording as one contact sheet for the float box: up to 12 frames
// sampled evenly (at most two a second of a movie, frames of a GIF by their
// delays), each stamped with its time, in a grid of 4 columns of 480-point
// cells, as one JPEG (quality 75) with a 160-point-wide thumbnail. Movies
// are read through the clipboard's video module (FFmpeg), GIFs through Qt's reader. Runs on a
// worker thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>
#include <vector>

namespace zarp::native_island::floatbox {

struct FrameSample {
  QImage image;
  double time = 0;  // seconds from the start
};

struct FrameSamples {
  std::vector<FrameSample> frames;
  double duration = 0;
};

struct ContactSheet {
  QByteArray jpeg;  // empty on failure
  QImage thumbnail;
  int frameCount = 0;
  double duration = 0;
};

// The sample times of a movie of `duration` seconds: n = min(maxFrames,
// floor(2 × duration)), at least 1, at the middle of each equal share.
std::vector<double> movieSampleTimes(double duration, int maxFrames);
// The chosen frame indices of an animation of `count` frames.
std::vector<int> animationSampleIndices(int count, int maxFrames);
// A GIF frame's delay: values of 0.02 s or less count as 0.02 s, a missing one as 0.1 s.
double animationDelay(std::optional<double> seconds);

// Each frame's delay in seconds as its GIF file states it (the graphic
// control extension before the frame, in hundredths of a second, unclamped),
// none for a frame without one; empty when the bytes are no GIF.
std::vector<std::optional<double>> gifFrameDelays(const QByteArray& bytes);

std::optional<FrameSamples> extractFrames(const QString& file, int maxFrames, int maxPixel);
ContactSheet makeContactSheet(const QString& file, int maxFrames = 12, int columns = 4, int cellWidth = 480);

}  // namespace zarp::native_island::floatbox
