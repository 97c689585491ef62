export const PRODUCT_NAME = 'Zarp Calendar';
