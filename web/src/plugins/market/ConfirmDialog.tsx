// A question the market asks before an install, update, rollback or removal.
import { useEffect, useRef, type ReactNode } from 'react';

interface Props {
  title: string;
  text: string;
  confirm: string;
  cancel: string;
  onConfirm: () => void;
  onCancel: () => void;
  /** The confirm button removes something. */
  destructive?: boolean;
  confirmDisabled?: boolean;
  /** Put the first focus on Cancel, for questions whose yes cannot be undone. */
  focusCancel?: boolean;
  children?: ReactNode;
}

export function ConfirmDialog(props: Props) {
  const cancelButton = useRef<HTMLButtonElement>(null);
  const focusCancel = props.focusCancel === true;
  useEffect(() => {
    if (focusCancel) cancelButton.current?.focus();
  }, [focusCancel]);
  return (
    <div className="market-confirm" role="alertdialog" aria-modal="true" aria-label={props.title}>
      <h4>{props.title}</h4>
      <p>{props.text}</p>
      {props.children}
      <div className="market-confirm-buttons">
        <button ref={cancelButton} type="button" onClick={props.onCancel}>
          {props.cancel}
        </button>
        <button
          type="button"
          className={props.destructive ? 'destructive' : undefined}
          disabled={props.confirmDisabled}
          onClick={props.onConfirm}
        >
          {props.confirm}
        </button>
      </div>
    </div>
  );
}
