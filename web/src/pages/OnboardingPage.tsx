import { PRODUCT_NAME } from '../shell/productName';

/** The first-run guide's window. */
export function OnboardingPage() {
  return (
    <section className="window-page" data-testid="page-onboarding">
      <h1>Welcome to {PRODUCT_NAME}</h1>
      <p>Connect your calendars and task lists to get started.</p>
    </section>
  );
}
