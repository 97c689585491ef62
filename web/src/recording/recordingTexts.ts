// Every text of the recorder toolbar and the work recording flow.
import { type Locale } from '../shell/i18n';

const texts = {
  start: ['开始录音', 'Start Recording'],
  otherTask: ['另一个任务正在录音', 'Another task is recording'],
  recording: ['录音中 {time}', 'Recording {time}'],
  paused: ['已暂停 {time}', 'Paused {time}'],
  pause: ['暂停', 'Pause'],
  resume: ['继续', 'Resume'],
  stop: ['结束录音并转写', 'Stop and Transcribe'],
  starting: ['正在开始录音…', 'Starting recording…'],
  transcribing: ['正在转写…', 'Transcribing…'],
  failed: ['转写失败', 'Transcription failed'],
  retry: ['重试', 'Retry'],
  signIn: ['登录', 'Sign In'],
  discard: ['放弃这段录音', 'Discard Recording'],
  toolbar: ['录音', 'Recorder'],
  drag: ['拖动', 'Drag to move'],
  allow: ['去授权', 'Allow'],
  enable: ['启用录音', 'Enable Recording'],
  signInTitle: ['登录后才能使用录音转写', 'Sign in to use recording transcription'],
  signInBody: [
    '录音保存在这台电脑上，结束后上传到 Zarp Calendar 转写并区分说话人，转写完成后服务器上的副本会被删除。',
    'Recordings stay on this computer. When you stop, the audio is uploaded to Zarp Calendar for transcription with speaker labels, and the server copy is deleted once it is done.',
  ],
  microphoneDenied: [
    '没有麦克风权限。请在桌面的设置 › 隐私 › 麦克风中允许 Zarp Calendar。',
    "Microphone access is off. Allow Zarp Calendar in the desktop's Settings › Privacy › Microphone.",
  ],
  noSystemAudioAtStart: [
    '无法录制电脑播放的声音，这次只录麦克风',
    'System audio is unavailable; recording the microphone only',
  ],
  incomplete: [
    '录音没有完整保存，可能是磁盘空间不足或麦克风断开',
    'Part of the recording was not saved; the disk may be full or the microphone disconnected',
  ],
  noSystemAudioCaptured: [
    '这次没有录到电脑播放的声音，只转写麦克风',
    'No computer audio was captured this time; only the microphone is transcribed',
  ],
  transcriptionFailed: ['转写失败，请重试', 'Transcription failed; try again'],
  uploadTimeout: [
    '上传超时：网络太慢或录音太长，请稍后重试',
    'Upload timed out: the connection is slow or the recording is long; try again later',
  ],
  busy: ['还有转写在处理中，请稍后重试', 'Other transcriptions are still processing; try again shortly'],
  tooLong: ['录音太长，超出了转写上限', 'The recording is longer than transcription allows'],
  dailyLimit: [
    '转写次数已达今日上限，约 {hours} 小时后可再试',
    'The daily transcription limit is reached; try again in about {hours} h',
  ],
  tooMany: ['请求太频繁，请稍后重试', 'Too many requests; try again shortly'],
  serviceDown: ['转写服务暂时不可用，请稍后重试', 'Transcription is temporarily unavailable; try again later'],
  network: ['网络连接失败，请检查网络后重试', 'Network connection failed; check your connection and retry'],
  noSpeech: ['录音里没有识别到说话内容', 'No speech was recognized in the recording'],
  taskGone: ['任务已不存在，转写没有写入', 'The task no longer exists, so the transcript was not saved'],
  taskDeleted: [
    '任务已删除，录音已停止并保留。撤销删除后可以在任务里重新转写',
    'The task was deleted, so recording stopped. The audio is kept; undo the deletion to transcribe it into the task',
  ],
  heading: ['录音 {time} · {duration}', 'Recording {time} · {duration}'],
  minutes: ['{minutes} 分钟', '{minutes} min'],
  speakerN: ['说话人 {index}', 'Speaker {index}'],
  speaker: ['说话人', 'Speaker'],
  line: ['**{speaker}**（{time}）：{text}', '**{speaker}** ({time}): {text}'],
} as const;

export type RecordingTextKey = keyof typeof texts;

export function recordingText(
  key: RecordingTextKey,
  locale: Locale,
  vars: Record<string, string | number> = {},
): string {
  const [zh, en] = texts[key];
  return (locale === 'zh' ? zh : en).replace(/\{(\w+)\}/g, (whole, name: string) =>
    name in vars ? String(vars[name]) : whole,
  );
}
