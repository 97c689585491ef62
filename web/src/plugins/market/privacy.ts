// The product's privacy page: a page of the public site (a build setting),
// opened in the desktop's browser through the shell's opener. A build without
// a public site has no such page, and the link is not offered.
import { openGuidePage } from '../../calendar/externalLink';
import { cloudBuildSettings } from '../../cloud/config';

export function privacyPageUrl(siteUrl: string = cloudBuildSettings.publicSiteUrl): string | null {
  if (siteUrl === '') return null;
  return `${siteUrl.replace(/\/+$/, '')}/privacy`;
}

export function openPrivacyPage(): void {
  const url = privacyPageUrl();
  if (url) void openGuidePage(url).catch(() => undefined);
}
