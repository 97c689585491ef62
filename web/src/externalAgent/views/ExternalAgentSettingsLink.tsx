import { useNavigate } from 'react-router-dom';
import type { Locale } from '../../shell/i18n';
import { agentText } from '../texts';

/** The settings entry of outside MCP clients: their page is "/mcp". */
export function ExternalAgentSettingsLink({ locale, onOpen }: { locale: Locale; onOpen: () => void }) {
  const navigate = useNavigate();
  return (
    <div className="settings-external-agents">
      <p>{agentText('settings_intro', locale)}</p>
      <button
        type="button"
        className="primary"
        onClick={() => {
          onOpen();
          navigate('/mcp');
        }}
      >
        {agentText('settings_open', locale)}
      </button>
    </div>
  );
}
