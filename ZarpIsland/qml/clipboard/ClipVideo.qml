// A video of the history playing muted and looping (Qt Multimedia). The
// preview loads this file on its own: where Qt Multimedia is missing the
// load fails and the preview shows the video's frame instead.
import QtQuick
import QtMultimedia

Item {
    id: video
    property url source
    MediaPlayer {
        id: player
        source: video.source
        loops: MediaPlayer.Infinite
        audioOutput: AudioOutput { muted: true }
        videoOutput: output
        Component.onCompleted: play()
    }
    VideoOutput { id: output; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectFit }
    Component.onDestruction: player.pause()
}
