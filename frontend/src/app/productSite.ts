// The product's web site, a setting of the build.
export const productSiteAddress = 'https://quillsum.app/';
