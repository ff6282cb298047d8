import { productDomain } from '../update/checkForUpdates';

// The product's web site, on the domain the build sets.
export const productSiteAddress = `https://${productDomain}/`;
