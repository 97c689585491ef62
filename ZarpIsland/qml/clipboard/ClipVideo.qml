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
        // No audio output at all: the preview is silent and opens no sound device.
        videoOutput: output
        // Plays from the moment its file is loaded (the preview gives it once).
        onMediaStatusChanged: if (mediaStatus === MediaPlayer.LoadedMedia) play()
    }
    VideoOutput { id: output; anchors.fill: parent; fillMode: VideoOutput.PreserveAspectFit }
    Component.onDestruction: player.pause()
}
