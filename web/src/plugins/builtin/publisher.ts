/** The maker named as publisher of every plugin that comes with the front end. */
export const PLUGIN_PUBLISHER = 'Zarp';
