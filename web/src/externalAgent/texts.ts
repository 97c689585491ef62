// Labels of the external agents page, in English and Chinese.
import { fixed, messageText, type Locale } from '../shell/i18n';

export const externalAgentMessages = {
  title: fixed('External agents (MCP)', '外部 Agent（MCP）'),
  new_connection: fixed('New connection', '新建连接'),
  name: fixed('Name', '名称'),
  scopes: fixed('Scopes', '权限'),
  resources: fixed('Resources ("*" or ids separated by commas)', '资源（"*" 或以逗号分隔的 ID）'),
  create: fixed('Create connection', '创建连接'),
  snippet: fixed('MCP client configuration', 'MCP 客户端配置'),
  client: fixed('Client', '客户端'),
  install: fixed('Install', '安装'),
  check: fixed('Check', '检查'),
  installed: fixed('Installed in', '已安装到'),
  backup: fixed('Backup', '备份'),
  tools: fixed('Tools available', '可用工具数'),
  connections: fixed('Connections', '连接'),
  no_connections: fixed('No connections yet.', '还没有连接。'),
  revoked: fixed('Revoked', '已撤销'),
  revoke: fixed('Revoke', '撤销'),
  show_snippet: fixed('Show configuration', '显示配置'),
  cloud: fixed('Cloud', '云端'),
  approvals: fixed('Pending approvals', '待批准的更改'),
  no_approvals: fixed('Nothing waits for approval.', '没有待批准的更改。'),
  approve: fixed('Approve', '批准'),
  reject: fixed('Reject', '拒绝'),
  source: fixed('Source', '来源'),
  connection: fixed('Connection', '连接'),
  time_zone: fixed('Time zone', '时区'),
  consent: fixed('Authorize a cloud client', '授权云端客户端'),
  allow: fixed('Allow', '允许'),
  cancel: fixed('Cancel', '取消'),
  settings_intro: fixed(
    'Let MCP clients such as Claude or Codex read your workspace and propose changes you approve.',
    '让 Claude、Codex 等 MCP 客户端读取工作区，并提出需要你批准的更改。',
  ),
  settings_open: fixed('Open external agents', '打开外部 Agent'),
  desktop_only: fixed('Connections are made in the desktop application.', '只能在桌面应用中创建连接。'),
};

export type ExternalAgentTextKey = keyof typeof externalAgentMessages;

export const agentText = (key: ExternalAgentTextKey, locale: Locale) => messageText(externalAgentMessages[key], locale);
