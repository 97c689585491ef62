// The distribution is a build setting: "direct" (this build, updated by the
// application itself) or "mas" (the app store, which updates it instead).
export type Distribution = 'direct' | 'mas';

export const DISTRIBUTION: Distribution = 'direct';

export const isAppStoreDistribution = (distribution: Distribution = DISTRIBUTION) => distribution === 'mas';
