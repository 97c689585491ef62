// Text the island asks for: the companion cat's replies (the user's own-key
// model when one is selected, else fixed replies by keyword) and commit
// messages for the git board (always the selected assistant).
import type { Locale } from '../../shell/i18n';
import { fixed, messageText } from '../../shell/i18n';
import type { WorkspaceState } from '../../workspace/state';
import type { ActionContext, ActionOutcome, ActionRule, IslandActionMessage } from './actions';
import { islandTexts } from './texts';
import type { Invoke } from '../ipcTypes';

export type Persona = 'quillon' | 'psych' | 'friend';

interface Turn {
  role: 'user' | 'assistant';
  text: string;
}

const fill = (template: string, values: Record<string, string>) =>
  template.replace(/\{(\w+)\}/g, (whole, key: string) => values[key] ?? whole);

/** The companion's fixed reply: the first rule whose words the message holds. */
export function cannedCatReply(input: {
  text: string;
  persona: Persona;
  task?: string;
  step?: string;
  history: Turn[];
  english: boolean;
}): string {
  const en = input.english;
  const message = input.text.trim().toLowerCase();
  const task = input.task?.trim() || undefined;
  const step = input.step?.trim() || undefined;
  const has = (...words: string[]) => words.some((w) => message.includes(w));
  const say = (english: string, chinese: string) =>
    fill(en ? english : chinese, { task: task ?? '', step: step ?? '' });

  if (has('陪我聊', '聊两句', 'talk with me', 'chat with me'))
    return say("I'm here with you. How has your day been so far?", '我在呢。今天过得怎么样？想从哪件事聊起？');
  if (has('夸夸', '鼓励', 'encourage', 'praise'))
    return say(
      "You showed up and chose to keep going. That already counts. Let's take the next small step together.",
      '你愿意停下来想清楚下一步，已经很棒了。接下来我们慢慢做。',
    );
  if (has('早安', '早上好', '你好', '嗨', 'hello', 'good morning') || /^hi(?![\p{L}\p{N}_])/u.test(message))
    return (
      say("Hey, I'm here. ", '嘿，我在呢。') +
      (task
        ? say("We can pick up “{task}” whenever you're ready.", '想聊聊「{task}」，还是先从手边的小事开始？')
        : say('What would you like to talk about?', '今天想聊什么？'))
    );
  if (has('累', '疲惫', '困', '压力', '难过', '焦虑', 'tired', 'exhaust', 'stress', 'anxious', 'sad')) {
    if (input.persona === 'psych')
      return say(
        "That sounds tiring. Let's take one slow breath, then choose the smallest next step together.",
        '听起来真的有点累。先慢慢呼一口气，再一起挑一个最小的下一步。',
      );
    if (input.persona === 'friend')
      return say(
        "I'm here. We can rest a little before doing anything else.",
        '我在旁边。先歇一会儿也行，不急着做事。',
      );
    return say(
      "You don't have to push the stone every moment. Pause with me for a bit.",
      '石头不必每一刻都推。先停一会儿，我陪着你。',
    );
  }
  if (has('卡住', '不会', '怎么开始', '不知道', '不想做', 'stuck', 'start', "don't know", 'cannot', "can't")) {
    if (step)
      return say(
        "Let's only do this first: {step}. Two minutes is enough to begin.",
        '先只做这一步：「{step}」。两分钟就算开始。',
      );
    if (task)
      return say(
        "For “{task}”, what's the tiniest first move? We can start there.",
        '「{task}」最小的第一步是什么？我们从那里开始。',
      );
    return say(
      "Let's make it smaller. Tell me the first thing that feels hard.",
      '把它再缩小一点吧。告诉我，最难开始的是哪一步？',
    );
  }
  if (task && (has('做什么', '现在', '任务', '工作', 'next', 'task', 'work') || /what[^\n]*do/.test(message)))
    return (
      say('“{task}” is here. ', '手边是「{task}」。') +
      (step
        ? say('The next step is “{step}”.', '下一步可以做「{step}」。')
        : say('Want to pick one small step?', '要不要先挑一个最小的动作？'))
    );
  if (input.persona === 'friend')
    return (
      (input.history.some((t) => t.role === 'user')
        ? say("I'm still here.", '我还在呢。')
        : say("I'm listening.", '我听着呢。')) + say(' Tell me a little more?', '再跟我说一点？')
    );
  if (input.persona === 'psych')
    return say(
      'I hear you. What feeling is strongest right now, and what would make the next step easier?',
      '我听见了。现在最明显的感受是什么？怎样能让下一步轻一点？',
    );
  return say(
    "We don't need the whole answer yet. What's one small thing you can choose now?",
    '不必一下找到全部答案。现在你想先选哪一小步？',
  );
}

/** An assistant's commit message without fences, labels, quotes or trailers. */
export function cleanCommitMessage(text: string): string {
  let out = text.trim();
  const fenced = /^```[\w-]*\n([\s\S]*)\n```$/.exec(out);
  if (fenced) out = fenced[1].trim();
  out = out.replace(/^(commit message|提交说明)\s*[:：]\s*/i, '');
  if (!out.includes('\n') && /^["'`\u201c]/.test(out) && /["'`\u201d]$/.test(out) && out.length >= 2)
    out = out.slice(1, -1);
  return out
    .split('\n')
    .map((line) => line.trimEnd())
    .filter((line) => !/^(co-authored-by|signed-off-by):/i.test(line.trim()))
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}

interface Assistant {
  kind: 'byok' | 'cli' | 'local';
  fields?: Record<string, unknown>;
  byok?: { baseUrl: string; model: string };
}

/** The workspace's selected assistant (its `agent` setting). */
export function selectedAssistant(state: WorkspaceState): Assistant {
  const agent = state.agent;
  const options = state.agentModelOptions;
  if (agent.kind === 'byok' && typeof agent.baseUrl === 'string' && typeof agent.model === 'string') {
    const byok = { baseUrl: agent.baseUrl, model: agent.model };
    return {
      kind: 'byok',
      byok,
      fields: { agentId: null, expectedByok: byok, modelOptions: options[agent.model] ?? {} },
    };
  }
  if (agent.kind === 'cli' && typeof agent.id === 'string')
    return { kind: 'cli', fields: { agentId: agent.id, expectedByok: null, modelOptions: options[agent.id] ?? {} } };
  return { kind: 'local' };
}

const GIT_SYSTEM = (chinese: boolean) =>
  [
    'You write git commit messages. Reply with the commit message only: no code fences, no quotes, no explanations.',
    "Match the format and language of the repository's recent commits (for example Conventional Commits and the language they are written in).",
    `If there are no recent commits to learn from, write a Conventional Commit in ${chinese ? 'Simplified Chinese' : 'English'}.`,
    'The subject is one line, at most 72 characters, saying what changed and why it matters.',
    'Add a short body after a blank line only when the change spans several files or the reason is not obvious.',
    'Do not add trailers such as Co-Authored-By or Signed-off-by.',
  ].join('\n');

export function commitPrompt(git: Record<string, unknown>, scopeAll: boolean): string {
  const texts = (v: unknown, limit: number) =>
    Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string').map((x) => x.slice(0, limit)) : [];
  const branch = typeof git.branch === 'string' ? git.branch.slice(0, 200) : '';
  const recent = texts(git.recent, 200).slice(0, 10);
  const files = texts(git.files, 400).slice(0, 200);
  const diff = git.diff as string;
  const truncated = git.truncated === true || diff.length > 16_000;
  return [
    `Branch: ${branch || '(detached)'}`,
    scopeAll ? 'Scope: all changes in the working tree' : 'Scope: staged changes only',
    '',
    'Recent commit subjects (newest first):',
    ...(recent.length ? recent.map((s) => `- ${s}`) : ['(none)']),
    '',
    'Files:',
    ...files.map((f) => `- ${f}`),
    '',
    truncated ? 'Diff (truncated):' : 'Diff:',
    diff === '' ? '(no textual diff: new or binary files only)' : diff.slice(0, 16_000),
  ].join('\n');
}

const NO_ASSISTANT = fixed(
  'Choose an assistant in AI settings to generate commit messages.',
  '先在 AI 设置里选一个助手，才能生成提交说明',
);
const NO_MESSAGE = fixed("The assistant didn't write a commit message. Try again.", '助手没有写出提交说明，再试一次');

export function companionRules(deps: {
  invoke: Invoke;
  state: () => WorkspaceState;
  locale: () => Locale;
}): Record<'cat-chat' | 'git-commit-message', ActionRule> {
  const catChat: ActionRule = async (
    message: IslandActionMessage,
    { text, task }: ActionContext,
  ): Promise<ActionOutcome> => {
    const english = deps.locale() === 'en';
    const persona: Persona = message.mode === 'psych' || message.mode === 'friend' ? message.mode : 'quillon';
    const state = deps.state();
    const step = message.step
      ? state.tasks.find((t) => t.id === message.step && t.parentId === task?.id)?.title
      : undefined;
    const history = (Array.isArray(message.history) ? message.history : [])
      .filter(
        (t): t is Turn =>
          typeof t === 'object' &&
          t !== null &&
          ((t as Turn).role === 'user' || (t as Turn).role === 'assistant') &&
          typeof (t as Turn).text === 'string',
      )
      .slice(-12);
    const said = text.slice(0, 1000);
    const assistant = selectedAssistant(state);
    if (assistant.kind === 'byok') {
      const prompt = [
        english
          ? "You are Zarp Calendar's small cat companion. Reply conversationally in one or two warm sentences, as the chosen persona. Do not propose workspace changes."
          : '你是 Zarp Calendar 里的小猫。用选定的视角，以温柔、自然的一两句话和用户对话，不提出修改工作区的操作。',
        `${english ? 'Persona' : '视角'}: ${persona}`,
        `${english ? 'Current task' : '当前任务'}: ${task?.title ?? ''}`,
        `${english ? 'Next step' : '下一步'}: ${step ?? ''}`,
        `${english ? 'User' : '用户'}: ${said}`,
      ].join('\n');
      try {
        const reply = await deps.invoke('agent_byok_complete', {
          request: {
            runId: crypto.randomUUID(),
            expectedConfig: assistant.byok,
            system: english ? 'Reply in plain text.' : '只用纯文本回复。',
            prompt,
            history,
            modelOptions: (assistant.fields?.modelOptions as object | undefined) ?? {},
          },
        });
        if (typeof reply === 'string' && reply.trim() !== '') return { reply: reply.trim() };
      } catch {
        // the fixed replies answer instead
      }
    }
    return { reply: cannedCatReply({ text: said, persona, task: task?.title, step, history, english }) };
  };

  const gitCommitMessage: ActionRule = async (message, { fail, locale }) => {
    const git = message.git as Record<string, unknown> | undefined;
    if (typeof git !== 'object' || git === null || typeof git.diff !== 'string') fail(islandTexts.unsupported);
    const assistant = selectedAssistant(deps.state());
    if (assistant.kind === 'local') fail(NO_ASSISTANT);
    const reply = await deps.invoke('agent_complete_once', {
      request: {
        runId: crypto.randomUUID(),
        ...assistant.fields,
        system: GIT_SYSTEM(deps.locale() === 'zh'),
        prompt: commitPrompt(git!, message.mode === 'all'),
      },
    });
    const cleaned = cleanCommitMessage(typeof reply === 'string' ? reply : '');
    if (cleaned === '') throw new Error(messageText(NO_MESSAGE, locale));
    return { reply: cleaned };
  };
  return { 'cat-chat': catChat, 'git-commit-message': gitCommitMessage };
}
