// The texts of the island's settings page, in both languages.
import { fixed, messageText, type Locale, type Message, type MessageVars } from '../../shell/i18n';

const message = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

export const islandSettingsTexts = {
  title: fixed('Island', '灵动岛'),
  unavailable: fixed('The island is not available in this build.', '此版本没有灵动岛。'),
  enabled: fixed('Show the island', '显示灵动岛'),
  reset: fixed('Reset island settings', '恢复灵动岛默认设置'),

  hotKeyHeading: fixed('Hot key', '快捷键'),
  globalKey: fixed('Open the island with a hot key', '用快捷键打开灵动岛'),
  hotKeyChange: fixed('Change', '更改'),
  hotKeyRecording: fixed('Press the new keys… (Esc cancels)', '请按下新的快捷键…（Esc 取消）'),
  hotKeyNeedsModifier: fixed('Add Ctrl, Alt or Super to the key', '要带上 Ctrl、Alt 或 Super 之一'),
  hotKeyUnknown: fixed('The island cannot use that key; choose another', '灵动岛用不了这个键，请换一个'),
  hotKeyTaken: message(
    (v) => `${v.key} is taken by another program. Choose another key.`,
    (v) => `${v.key} 已被其他程序占用，请换一个快捷键。`,
  ),

  soundHeading: fixed('Sounds', '声音'),
  sound: fixed('Play sounds', '播放声音'),
  tone: fixed('Tone', '音色'),
  tonePixel: fixed('Pixel', '像素'),
  toneSoft: fixed('Soft', '柔和'),
  toneVibe: fixed('Vibe', '氛围'),
  volume: fixed('Volume', '音量'),
  preview: fixed('Play a sample', '试听'),
  startupMusic: fixed('Play music when the island starts', '灵动岛启动时播放音乐'),

  agentsHeading: fixed('Coding agents', '编程助手'),
  agentHooks: fixed('Connect coding agents to the island', '把编程助手接入灵动岛'),
  agentHooksNote: fixed(
    'Adds the island’s hooks to the settings of Claude Code, Codex and the other agents; switching off removes them and gives the status line back.',
    '把灵动岛的钩子写进 Claude Code、Codex 等助手的设置；关闭后会移除钩子并还原状态栏。',
  ),
  agentSources: message(
    (v) => `Connected: ${v.sources}`,
    (v) => `已接入：${v.sources}`,
  ),
  agentAlertInFront: fixed('Bring agent alerts to the front', '助手提醒显示在最前面'),
  agentUsage: fixed('Show usage meters', '显示用量表'),
  usageMeters: fixed('Where the meters show', '用量表显示在'),
  usageMetersAlways: fixed('Always in the header', '始终显示在顶栏'),
  usageMetersCat: fixed('On the cat tab only', '只在猫咪页'),

  awakeHeading: fixed('Keep awake', '保持唤醒'),
  agentKeepAwake: fixed('Keep the computer awake while agents work', '助手工作时保持电脑唤醒'),
  awakeBatteryFloor: fixed('Stop on battery below', '电池电量低于此值时停止'),
  awakeBatteryNever: fixed('Never stop', '不停止'),
  percent10: fixed('10%', '10%'),
  percent20: fixed('20%', '20%'),
  percent30: fixed('30%', '30%'),
  awakeLid: fixed('Stay awake with the lid closed', '合上盖子时也保持唤醒'),
  awakeDisplay: fixed('Keep the display on too', '同时保持屏幕常亮'),

  catHeading: fixed('Cat', '猫咪'),
  persona: fixed('The cat’s persona', '猫咪的性格'),
  personaQuillon: fixed('Quillon', '奎隆'),
  personaPsych: fixed('Psychology', '心理学'),
  personaFriend: fixed('Friend', '朋友'),

  toolsHeading: fixed('Desktop tools', '桌面工具'),
  clipboardHistory: fixed('Clipboard history', '剪贴板历史'),
  floatBox: fixed('Float box (the screen cat)', '浮动框（屏幕猫）'),
  toolsNeedWorkspace: fixed('Open a workspace to switch these.', '打开一个工作区后才能切换。'),
};

export type IslandSettingsText = keyof typeof islandSettingsTexts;

export const islandSettingsText = (key: IslandSettingsText, locale: Locale, vars: MessageVars = {}) =>
  messageText(islandSettingsTexts[key], locale, vars);
