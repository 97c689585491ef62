import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { createWorkspace } from '../workspace/workspace';
import { RecorderToolbar } from './RecorderToolbar';
import { workRecording } from './workRecording';

afterEach(cleanup);

describe('RecorderToolbar', () => {
  it('signed out: the start opens the sign-in popover and records nothing', async () => {
    const workspace = createWorkspace();
    render(<RecorderToolbar workspace={workspace} taskId="t1" />);
    expect(screen.getByRole('toolbar', { name: 'Recorder' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Start Recording' }));
    expect(await screen.findByRole('dialog')).toBeTruthy();
    expect(screen.getByText('Sign in to use recording transcription')).toBeTruthy();
    expect(workRecording(workspace).getState()).toBeNull();
  });
});
