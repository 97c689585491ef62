// The island's page of the settings dialog: the island's own preferences,
// read from the island and changed through it, one request at a time. What it
// shows is replaced by every answer and by every change the island reports.
import { useState, type ReactNode } from 'react';
import type { Locale } from '../../shell/i18n';
import { type IslandPreferences } from './preferences';
import { useIslandPreferences } from './useIslandPreferences';
import { hotKeyLabel, recordKey } from './hotKey';
import { islandSettingsText, islandSettingsTexts, type IslandSettingsText } from './islandSettingsTexts';
import { IslandToolSwitches } from './IslandToolSwitches';
import { messageText } from '../../shell/i18n';
import './islandSettings.css';

export const islandSectionTitle = (locale: Locale) => messageText(islandSettingsTexts.title, locale);

type Patch = Record<string, unknown>;

/** The keys of the patch whose value differs from the one shown (only these are worth sending). */
export function changedPatch(shown: IslandPreferences | null, patch: Patch): Patch | null {
  const changed = Object.entries(patch).filter(([key, value]) => shown?.[key] !== value);
  return changed.length > 0 ? Object.fromEntries(changed) : null;
}

interface Controls {
  preferences: IslandPreferences | null;
  available: boolean;
  locale: Locale;
  change: (patch: Patch) => void;
}

function Switch({ controls, name, label }: { controls: Controls; name: string; label: IslandSettingsText }) {
  return (
    <label className="island-setting">
      <input
        type="checkbox"
        data-testid={`island-${name}`}
        disabled={!controls.available}
        checked={controls.preferences?.[name] === true}
        onChange={(event) => controls.change({ [name]: event.target.checked })}
      />{' '}
      {islandSettingsText(label, controls.locale)}
    </label>
  );
}

function Choice({
  controls,
  name,
  label,
  options,
}: {
  controls: Controls;
  name: string;
  label: IslandSettingsText;
  options: readonly (readonly [string | number, IslandSettingsText])[];
}) {
  const value = controls.preferences?.[name];
  return (
    <label className="island-setting">
      {islandSettingsText(label, controls.locale)}{' '}
      <select
        data-testid={`island-${name}`}
        disabled={!controls.available}
        value={typeof value === 'string' || typeof value === 'number' ? String(value) : ''}
        onChange={(event) => {
          const picked = options.find(([option]) => String(option) === event.target.value);
          if (picked) controls.change({ [name]: picked[0] });
        }}
      >
        {options.map(([option, text]) => (
          <option key={String(option)} value={String(option)}>
            {islandSettingsText(text, controls.locale)}
          </option>
        ))}
      </select>
    </label>
  );
}

function Group({ heading, locale, children }: { heading: IslandSettingsText; locale: Locale; children: ReactNode }) {
  return (
    <fieldset className="island-settings-group">
      <legend>{islandSettingsText(heading, locale)}</legend>
      {children}
    </fieldset>
  );
}

/** The hot key's switch, its name and the recorder that changes it. */
function HotKeyRow({ controls }: { controls: Controls }) {
  const { preferences, locale } = controls;
  const [recording, setRecording] = useState(false);
  const [hint, setHint] = useState<IslandSettingsText | null>(null);
  const code = typeof preferences?.globalKeyCode === 'number' ? preferences.globalKeyCode : undefined;
  const modifiers = typeof preferences?.globalKeyModifiers === 'number' ? preferences.globalKeyModifiers : undefined;
  const label = code !== undefined && modifiers !== undefined ? hotKeyLabel({ code, modifiers }) : '';
  const stop = () => {
    setRecording(false);
    setHint(null);
  };
  return (
    <Group heading="hotKeyHeading" locale={locale}>
      <Switch controls={controls} name="globalKey" label="globalKey" />
      <div className="island-setting">
        <kbd data-testid="island-hot-key">{label}</kbd>{' '}
        <button
          type="button"
          data-testid="island-hot-key-record"
          disabled={!controls.available}
          onClick={() => (recording ? stop() : setRecording(true))}
          onBlur={stop}
          onKeyDown={(event) => {
            if (!recording) return;
            event.preventDefault();
            event.stopPropagation();
            const recorded = recordKey(event);
            if (recorded.kind === 'waiting') return;
            if (recorded.kind === 'cancel') return stop();
            if (recorded.kind === 'needsModifier') return setHint('hotKeyNeedsModifier');
            if (recorded.kind === 'unknown') return setHint('hotKeyUnknown');
            stop();
            controls.change({
              globalKey: true,
              globalKeyCode: recorded.key.code,
              globalKeyModifiers: recorded.key.modifiers,
            });
          }}
        >
          {islandSettingsText(recording ? 'hotKeyRecording' : 'hotKeyChange', locale)}
        </button>
      </div>
      {hint && <p className="island-setting-hint">{islandSettingsText(hint, locale)}</p>}
      {preferences?.globalKeyTaken === true && (
        <p className="settings-failure" role="alert" data-testid="island-hot-key-taken">
          {islandSettingsText('hotKeyTaken', locale, { key: label })}
        </p>
      )}
    </Group>
  );
}

/** The volume slider: it moves freely and sends its value when let go. */
function VolumeRow({ controls }: { controls: Controls }) {
  const shown = typeof controls.preferences?.volume === 'number' ? controls.preferences.volume : 0;
  const [draft, setDraft] = useState<number | null>(null);
  const commit = () => {
    if (draft !== null) controls.change({ volume: draft });
    setDraft(null);
  };
  return (
    <label className="island-setting">
      {islandSettingsText('volume', controls.locale)}{' '}
      <input
        type="range"
        min={0}
        max={100}
        step={1}
        data-testid="island-volume"
        disabled={!controls.available}
        value={draft ?? shown}
        onChange={(event) => setDraft(Number(event.target.value))}
        onPointerUp={commit}
        onKeyUp={commit}
        onBlur={commit}
      />{' '}
      <output>{Math.round(draft ?? shown)}</output>
    </label>
  );
}

function AgentHooksRow({ controls, hooks }: { controls: Controls; hooks: (on: boolean) => void }) {
  const { preferences, locale } = controls;
  const sources = Array.isArray(preferences?.agentSources) ? preferences.agentSources.join(', ') : '';
  return (
    <>
      <label className="island-setting">
        <input
          type="checkbox"
          data-testid="island-agentHooks"
          disabled={!controls.available}
          checked={preferences?.agentHooks === true}
          onChange={(event) => hooks(event.target.checked)}
        />{' '}
        {islandSettingsText('agentHooks', locale)}
      </label>
      <p className="island-setting-hint">{islandSettingsText('agentHooksNote', locale)}</p>
      {preferences?.agentHooks === true && sources && (
        <p className="island-setting-hint">{islandSettingsText('agentSources', locale, { sources })}</p>
      )}
      {typeof preferences?.agentHookError === 'string' && preferences.agentHookError !== '' && (
        <p className="settings-failure" role="alert">
          {preferences.agentHookError}
        </p>
      )}
    </>
  );
}

export function IslandSection({ locale }: { locale: Locale }) {
  const [failure, setFailure] = useState<string | null>(null);
  const { client, queue, preferences, setPreferences } = useIslandPreferences((e) => setFailure(String(e)));

  const send = (request: () => Promise<IslandPreferences>) =>
    queue(request).then(
      (p) => {
        setFailure(null);
        setPreferences(p);
      },
      (e: unknown) => {
        setFailure(String(e));
        client.preferences().then(setPreferences, () => undefined);
      },
    );

  const change = (patch: Patch) => {
    const changed = changedPatch(preferences, patch);
    if (!changed) return;
    setPreferences({ ...preferences, ...changed });
    void send(() => client.setPreferences(changed));
  };
  const available = preferences?.available === true;
  const controls: Controls = { preferences, available, locale, change };

  return (
    <section className="settings-page island-settings" data-testid="settings-island">
      <h3>{islandSettingsText('title', locale)}</h3>
      {failure && (
        <p className="settings-failure" role="alert" data-testid="island-settings-failure">
          {failure}
        </p>
      )}
      {preferences && !available && <p>{islandSettingsText('unavailable', locale)}</p>}
      <label className="island-setting">
        <input
          type="checkbox"
          data-testid="island-enabled"
          disabled={!available}
          checked={preferences?.enabled === true}
          onChange={(event) => {
            const enabled = event.target.checked;
            if (preferences?.enabled === enabled) return;
            setPreferences({ ...preferences, enabled });
            void send(() => client.setEnabled(enabled));
          }}
        />{' '}
        {islandSettingsText('enabled', locale)}
      </label>

      <HotKeyRow controls={controls} />

      <Group heading="soundHeading" locale={locale}>
        <Switch controls={controls} name="sound" label="sound" />
        <Choice
          controls={controls}
          name="tone"
          label="tone"
          options={[
            ['pixel', 'tonePixel'],
            ['soft', 'toneSoft'],
            ['vibe', 'toneVibe'],
          ]}
        />
        <VolumeRow controls={controls} />
        <p>
          <button
            type="button"
            data-testid="island-preview-sound"
            disabled={!available}
            onClick={() => void send(() => client.previewSound())}
          >
            {islandSettingsText('preview', locale)}
          </button>
        </p>
        <Switch controls={controls} name="startupMusic" label="startupMusic" />
      </Group>

      <Group heading="agentsHeading" locale={locale}>
        <AgentHooksRow
          controls={controls}
          hooks={(on) => {
            if (preferences?.agentHooks === on) return;
            setPreferences({ ...preferences, agentHooks: on });
            void send(() => client.setAgentHooks(on));
          }}
        />
        <Switch controls={controls} name="agentAlertInFront" label="agentAlertInFront" />
        <Switch controls={controls} name="agentUsage" label="agentUsage" />
        <Choice
          controls={controls}
          name="agentUsageMeters"
          label="usageMeters"
          options={[
            ['always', 'usageMetersAlways'],
            ['cat', 'usageMetersCat'],
          ]}
        />
      </Group>

      <Group heading="awakeHeading" locale={locale}>
        <Switch controls={controls} name="agentKeepAwake" label="agentKeepAwake" />
        <Choice
          controls={controls}
          name="awakeBatteryFloor"
          label="awakeBatteryFloor"
          options={[
            [0, 'awakeBatteryNever'],
            [10, 'percent10'],
            [20, 'percent20'],
            [30, 'percent30'],
          ]}
        />
        <Switch controls={controls} name="awakeLid" label="awakeLid" />
        <Switch controls={controls} name="awakeDisplay" label="awakeDisplay" />
      </Group>

      <Group heading="catHeading" locale={locale}>
        <Choice
          controls={controls}
          name="persona"
          label="persona"
          options={[
            ['quillon', 'personaQuillon'],
            ['psych', 'personaPsych'],
            ['friend', 'personaFriend'],
          ]}
        />
      </Group>

      <IslandToolSwitches locale={locale} />

      <p>
        <button
          type="button"
          data-testid="island-reset"
          disabled={!available}
          onClick={() => void send(() => client.resetPreferences())}
        >
          {islandSettingsText('reset', locale)}
        </button>
      </p>
    </section>
  );
}
